/*
 * Checks the step that replaces the program file with a staged new version and starts it. The
 * fixture lays out the old executable and a staging directory; the tests call install_update,
 * directly or in a child process under a seccomp filter, and look at what is left: executable,
 * backup, staging directory and the marker that a started script writes. The install backs up the
 * old file, moves the new one in, removes the staging directory and starts the program, in that
 * order. If the move or the start fails, the old version is put back.
 */
#include "app/update_install.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <thread>
#include <vector>

#include "../ipc/ipc_test_support.h"
#include "support/file_contents.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::read_file;

// The temporary stream is closed at the end of its statement, so the text is written before the
// mode changes and before a test executes the script.
void write_file(const fs::path& p, const std::string& text, fs::perms perms) {
  std::ofstream(p) << text;
  fs::permissions(p, perms);
}

class UpdateInstallAtExit : public testing::Test {
 protected:
  void SetUp() override {
    // Drops records logged by earlier tests, so that the tests that count log records see their
    // own.
    test::take_log_records();
    exe_ = dir_.path() / "tarvo";
    // Plain text rather than a program: enough wherever the old version is compared and not
    // started.
    write_file(exe_, "old version", fs::perms::owner_all);
    staging_ = dir_.path() / ".tarvo-update-Ab12Cd";
    fs::create_directory(staging_);
  }

  // A new version that records how it was started.
  void stage_program(fs::perms perms = fs::perms::owner_all) {
    // The script notes the number of its arguments and whether the staging directory still exists
    // when it runs. The shell creates the marker before echo writes to it, so the tests wait for
    // content rather than for the file.
    write_file(
        staging_ / "update",
        "#!/bin/sh\nif [ -e '" + staging_.string() +
            "' ]; then s=present; else s=gone; fi\necho \"started with $# arguments, staging "
            "$s\" > '" +
            marker().string() + "'\n",
        perms);
  }

  fs::path marker() const { return dir_.path() / "marker"; }
  // The backup lies beside the executable, under its file name plus .tarvo-backup.
  fs::path backup() const { return dir_.path() / "tarvo.tarvo-backup"; }

  test::RuntimeDirScope dir_;
  fs::path exe_;
  fs::path staging_;
};

TEST_F(UpdateInstallAtExit, PutsTheNewVersionInPlaceAndStartsItWithoutArguments) {
  stage_program();
  auto r = install_update(update::StagedUpdate(exe_, {staging_, {}}));
  ASSERT_TRUE(r) << r.error().full_form();
  EXPECT_EQ(*r, tarvo::UpdateInstall::Started);
  // The new version is a process of its own, so its marker may come late: up to 500 rounds of 10
  // ms, about 5 s. A missing marker reads as empty.
  for (int i = 0; i < 500 && read_file(marker()).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(marker()), "started with 0 arguments, staging gone\n");
  EXPECT_NE(read_file(exe_).find("#!/bin/sh"), std::string::npos);
  EXPECT_EQ(read_file(backup()), "old version");
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(UpdateInstallAtExit, FailedMoveRestoresTheOldVersion) {
  // Nothing staged under the expected name: the move in fails.
  auto r = install_update(update::StagedUpdate(exe_, {staging_, {}}));
  ASSERT_FALSE(r);
  // The chain runs from the outer message to the cause: what failed, that the old version is back,
  // and behind them the system error that io_kind reports.
  EXPECT_EQ(r.error().chain().at(0), "无法安装更新");
  EXPECT_EQ(r.error().chain().at(1), "已恢复原版本");
  EXPECT_EQ(r.error().io_kind(), IoKind::NotFound);
  EXPECT_EQ(read_file(exe_), "old version");
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(UpdateInstallAtExit, FailedStartRestoresTheOldVersion) {
  // Without the execute bit the move succeeds and the start fails, so the restore has to undo a
  // finished swap.
  stage_program(fs::perms::owner_read | fs::perms::owner_write);
  auto r = install_update(update::StagedUpdate(exe_, {staging_, {}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().at(0), "无法启动更新后的应用");
  EXPECT_EQ(r.error().chain().at(1), "已恢复原版本");
  EXPECT_EQ(read_file(exe_), "old version");
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(fs::exists(staging_));
  // Gives a wrongly started script time to show itself before the marker's absence is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(UpdateInstallAtExit, FailedBackupTouchesNothingButTheStagedFiles) {
  stage_program();
  // With no executable there is nothing to back up and no old version to go on with, so the result
  // is an error rather than KeptOld.
  fs::remove(exe_);
  auto r = install_update(update::StagedUpdate(exe_, {staging_, {}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().at(0), "无法备份当前版本");
  EXPECT_FALSE(fs::exists(exe_));
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(UpdateInstallAtExit, WithoutABackupTheOldVersionStartsAgain) {
  stage_program();
  // Here the old version gets started again, so it must be a real script with a message of its
  // own.
  write_file(exe_,
             "#!/bin/sh\necho \"old started with $# arguments\" > '" + marker().string() + "'\n",
             fs::perms::owner_all);
  const std::string old_version = read_file(exe_);
  // A directory that isn't empty can't be replaced by a file, so neither a link nor a move can put
  // the old version under this name. The install then gives up while the executable is still
  // untouched.
  fs::create_directories(backup() / "in the way");
  auto r = install_update(update::StagedUpdate(exe_, {staging_, {}}));
  ASSERT_TRUE(r) << r.error().full_form();
  EXPECT_EQ(*r, tarvo::UpdateInstall::KeptOld);
  for (int i = 0; i < 500 && read_file(marker()).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(marker()), "old started with 0 arguments\n");
  EXPECT_EQ(read_file(exe_), old_version);
  EXPECT_TRUE(fs::is_directory(backup() / "in the way"));
  EXPECT_FALSE(fs::exists(staging_));
  // The failed backup is logged and not returned as an error, since the program goes on with its
  // old version.
  const auto logs = test::take_log_records();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, LogLevel::Error);
  EXPECT_EQ(logs[0].message.str(), "无法备份当前版本");
  EXPECT_EQ(logs[0].detail.str(), "无法备份当前版本: " + AppError::os(EISDIR).full_form());
}

TEST_F(UpdateInstallAtExit, FailedRestoreSaysWhereTheOldVersionIs) {
  // No backup exists, so the restore itself fails. Its message gives the reason in brackets and
  // ends with the path of the backup, and the original error stays behind it in the chain.
  auto e = restore_update_backup(exe_, AppError::message("cause"));
  ASSERT_EQ(e.chain().size(), 2u);
  EXPECT_EQ(e.chain()[0].rfind("恢复原版本失败（", 0), 0u);
  const std::string tail = "），原版本位于 " + backup().string();
  EXPECT_EQ(e.chain()[0].substr(e.chain()[0].size() - tail.size()), tail);
  EXPECT_EQ(e.chain()[1], "cause");
}

TEST_F(UpdateInstallAtExit, ProgramRunningUnderItsBackupNameIsLeftAlone) {
  // The executable's own name already ends in the backup suffix. The install is then skipped with
  // one logged error, and the staged files are removed all the same.
  const fs::path exe = dir_.path() / "tarvo.tarvo-backup";
  write_file(exe, "running", fs::perms::owner_all);
  stage_program();
  auto r = install_update(update::StagedUpdate(exe, {staging_, {}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, tarvo::UpdateInstall::Skipped);
  EXPECT_EQ(read_file(exe), "running");
  EXPECT_FALSE(fs::exists(staging_));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(marker()));
  const auto logs = test::take_log_records();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, LogLevel::Error);
  EXPECT_EQ(logs[0].message.str(), "无法安装更新");
}

#if defined(__x86_64__)
// System call numbers depend on the architecture, so the filter checks this value before it
// compares them. A further architecture needs its own branch here.
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// The system calls that begin each step of an install, in the order the steps come.
struct Calls {
  const char* step;
  std::vector<long> numbers;
};

// Architectures such as aarch64 have just the *at forms, hence the #ifdef. The list has to cover
// the calls that the library may use for the step, or the filter would let the step through.
const Calls kMakeBackup{"making the backup",
                        {
#ifdef SYS_link
                            SYS_link,
#endif
                            SYS_linkat}};
const Calls kMoveIn{"moving the new version in",
                    {
#ifdef SYS_rename
                        SYS_rename,
#endif
                        SYS_renameat, SYS_renameat2}};
const Calls kRemoveStaging{"removing the staging directory",
                           {
#ifdef SYS_unlink
                               SYS_unlink, SYS_rmdir,
#endif
                               SYS_unlinkat}};
const Calls kStart{"starting the new version",
                   {
#ifdef SYS_fork
                       SYS_fork, SYS_vfork,
#endif
                       SYS_clone, SYS_clone3}};

// From now on the first of `calls` made by this process gets `action` (a seccomp return value)
// instead of running.
bool intercept(const Calls& calls, std::uint32_t action) {
  // The first jump skips one instruction, the kill, if the architecture matches. After that the
  // call number is loaded for the comparisons that follow.
  std::vector<sock_filter> filter{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (long nr : calls.numbers) {
    // On a match the next instruction returns the action; otherwise the jump passes over it. Three
    // numbers give 4 + 3 x 2 + 1 = 11 instructions.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without special privileges a process may install a filter only after it has set no_new_privs.
  // Neither can be taken back and children inherit both, so this must run in a forked child and
  // not in the test process.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Installs in a child process under `intercept`; the child's wait status. An exit status of 2
// means the interception could not be set up.
int install_in_child(const fs::path& exe, const fs::path& staging, const Calls* calls,
                     std::uint32_t action) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // With a null calls the install runs without a filter.
    if (calls && !intercept(*calls, action)) ::_exit(2);
    auto r = install_update(update::StagedUpdate(exe, {staging, {}}));
    ::_exit(r ? 0 : 1);
  }
  int status = 0;
  // A signal may interrupt waitpid, which is then simply called again.
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST_F(UpdateInstallAtExit, AKillAtAnyStepLeavesAWholeExecutable) {
  struct Case {
    const Calls* killed_at;
    const char* exe;
    const char* backup;
    bool staging_left;
  };
  // What must be left when the process dies at the first call of a step. Killed while moving in,
  // the old file exists under both names, because the backup is a second link and not a move; the
  // executable's name does not go vacant in between.
  const Case cases[] = {
      {&kMakeBackup, "old", "", true},
      {&kMoveIn, "old", "old version", true},
      {&kRemoveStaging, "new", "old version", true},
      {&kStart, "new", "old version", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.killed_at->step);
    // Earlier rounds leave a new executable, a backup or staged files behind, so each round builds
    // the layout afresh.
    fs::remove_all(staging_);
    fs::create_directory(staging_);
    fs::remove(backup());
    write_file(exe_, "old version", fs::perms::owner_all);
    stage_program();
    const int status = install_in_child(exe_, staging_, c.killed_at, SECCOMP_RET_KILL_PROCESS);
    // SECCOMP_RET_KILL_PROCESS ends the child as if by SIGSYS. An install that ran through, or a
    // filter that could not be set up (exit status 2), stops the test here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "wait status " << status;

    ASSERT_TRUE(fs::is_regular_file(exe_));
    EXPECT_NE(fs::status(exe_).permissions() & fs::perms::owner_exec, fs::perms::none);
    const std::string now = read_file(exe_);
    const std::string new_version = "#!/bin/sh\nif [ -e '" + staging_.string() + "'";
    if (std::string(c.exe) == "old")
      EXPECT_EQ(now, "old version");
    else
      EXPECT_EQ(now.rfind(new_version, 0), 0u) << now;
    EXPECT_EQ(read_file(backup()), c.backup);
    EXPECT_EQ(fs::exists(staging_), c.staging_left);
    // Even the last case dies before a new process exists, so the script can't have run.
    EXPECT_FALSE(fs::exists(marker()));
  }
}

TEST_F(UpdateInstallAtExit, WithoutHardLinksTheOldVersionIsMovedAside) {
  stage_program();
  write_file(backup(), "older version", fs::perms::owner_all);
  // The low bits of the action carry the errno: linking fails with EPERM, as on a file system
  // without hard links, and the process goes on. The started script inherits the filter, which
  // does not hinder it as it makes no links.
  const int status = install_in_child(exe_, staging_, &kMakeBackup, SECCOMP_RET_ERRNO | EPERM);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  for (int i = 0; i < 500 && read_file(marker()).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(marker()), "started with 0 arguments, staging gone\n");
  EXPECT_EQ(read_file(backup()), "old version");
}

TEST_F(UpdateInstallAtExit, AnEarlierBackupIsReplaced) {
  stage_program();
  // Linking fails with EEXIST when the name is taken, so an earlier backup is a case of its own:
  // it has to give way to the version being replaced now.
  write_file(backup(), "older version", fs::perms::owner_all);
  auto r = install_update(update::StagedUpdate(exe_, {staging_, {}}));
  ASSERT_TRUE(r) << r.error().full_form();
  EXPECT_EQ(read_file(backup()), "old version");
  EXPECT_NE(read_file(exe_).find("#!/bin/sh"), std::string::npos);
}

TEST(StagedUpdateRecord, DroppingItRemovesTheStagingDirectory) {
  test::RuntimeDirScope dir;
  const auto staging = dir.path() / ".tarvo-update-Zz9Yy8";
  fs::create_directory(staging);
  std::ofstream(staging / "update") << "x";
  {
    update::StagedUpdate update(dir.path() / "tarvo", {staging, {}});
    // The move hands over the directory: it must still exist while both objects do, and be gone
    // once the scope has ended.
    update::StagedUpdate moved = std::move(update);
    EXPECT_EQ(moved.update_file(), staging / "update");
    EXPECT_TRUE(fs::exists(staging));
  }
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace tarvo
