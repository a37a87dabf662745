/*
 * Runs the built program beside state that belongs to another instance and checks that neither
 * disturbs the other. In the first test the test process itself plays the desktop, with a staged
 * update, an unfinished save and a logging thread, while a real `execute` run works on the same
 * directory; afterwards the save and the update are completed and the log is decoded. The second
 * test starts a real desktop process and checks that runs without XDG_RUNTIME_DIR still find it.
 * Both take the fake campus, the directories and the children's environment from ProgramTest.
 */
#include "app/storage/settings_file.h"
#include "app/update_install.h"
#include "core/async_mutex.h"
#include "core/queue.h"
#include "logging/log_codec.h"
#include "logging/log_file.h"
#include "program_fixture.h"
#include "release_signer.h"
#include "update/signature.h"
#include "update/update_file.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tarvo::blackbox {
namespace {

namespace fs = std::filesystem;

using fakes::FakeReply;

// The number in the message is what the final count follows, so it shows lost and reordered
// records alike.
LogRecord desktop_record(int n) {
  LogRecord r;
  r.time = SharedText("2026/12/28 06:00:00");
  r.message = SharedText("desktop " + std::to_string(n));
  r.source_file = SharedText("src\\app\\mod");
  r.source_line = 1;
  return r;
}

// A cron run of `execute` has a runtime directory of its own, so it becomes a second primary
// on the directory of the desktop's, which meanwhile holds a staged update and a save in
// flight and keeps logging.
TEST_F(ProgramTest, ASecondPrimaryOnTheDirectoryLeavesTheOthersLiveFilesAlone) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();

  // The desktop's program is a script here: the new version it is replaced by says it started.
  const fs::path desktop_exe = app_dir_ / "desktop-tarvo";
  std::ofstream(desktop_exe) << "#!/bin/sh\nexit 0\n";
  fs::permissions(desktop_exe, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path started = root_ / "new version started";
  const std::string new_version = "#!/bin/sh\ntouch '" + started.string() + "'\n";
  fakes::TestSigner signer;
  AsyncMutex download_lock;
  // The signature covers the script's exact bytes and is passed with the matching public key. The
  // result stays unused until the cron run is over, so the staged file has to survive that run.
  auto staged = update::write_update_file(
      new_version, *update::signature_from_bytes(signer.sign(new_version)), signer.public_key(),
      desktop_exe, *download_lock.try_lock());
  ASSERT_TRUE(staged.ok()) << staged.error().full_form();

  Settings saved;
  saved.check_interval_secs = 600;
  // At this point the settings are written but not yet in place; replace() below moves them to the
  // config path. During the cron run they are a pending file in the shared directory.
  auto save = storage::write_config_file(app_dir_, saved);
  ASSERT_TRUE(save.ok()) << save.error().full_form();

  auto view = make_queue<LogViewUpdate>(kUnbounded);
  LogFile desktop_log(app_dir_, view.first);
  ASSERT_TRUE(desktop_log.open().ok());
  ASSERT_EQ(desktop_log.state(), LogFileState::Open);
  constexpr int kDesktopRecords = 80;
  std::atomic<bool> logged_all = false;
  std::thread logging([&] {
    for (int n = 1; n <= kDesktopRecords; ++n) {
      desktop_log.keep(desktop_record(n));
      EXPECT_TRUE(desktop_log.append().ok());
      // The pauses stretch the 80 records over at least 240 ms, so that the writing can overlap
      // the cron run.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    logged_all = true;
  });

  const Finished cron = run({"execute"});
  // The join comes before the first ASSERT that follows the thread's start: a failed ASSERT
  // returns from the test, and destroying a thread that is still joinable terminates the process.
  logging.join();
  EXPECT_EQ(cron.output, "当前在线\n");
  EXPECT_EQ(cron.exit_code, 0);
  ASSERT_TRUE(logged_all);

  // This fails if the cron run took the pending file for a leftover and removed it.
  Status saving = save->replace(storage::config_path(app_dir_));
  EXPECT_TRUE(saving.ok()) << saving.error().full_form();
  save->close();
  auto loaded = storage::decode_config(storage::config_path(app_dir_));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), saved);

  auto installed = install_update(std::move(*staged));
  ASSERT_TRUE(installed.ok()) << installed.error().full_form();
  EXPECT_EQ(*installed, UpdateInstall::Started);
  // install_update reports that the program was started, not that the script has got as far as its
  // `touch`, so the file is polled for up to 10 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(started)) << "the new version did not start";

  const std::string log = read_log_file();
  const DecodedLogFile decoded = decode_log_text(log);
  ASSERT_TRUE(decoded.header_ok);
  // The decoder got through to the last byte, so two writers on one directory left no broken tail.
  EXPECT_EQ(decoded.good_end, log.size());
  int desktop = 0;
  int checks = 0;
  for (const LogRecord& r : decoded.records) {
    // The count moves on only when the next expected number turns up. If record 5 is missing, it
    // stays at 4 although 6 to 80 are there. Records of the cron run in between do not matter.
    if (r.message.str() == "desktop " + std::to_string(desktop + 1)) ++desktop;
    if (r.source_file.str() == kChecksSource) ++checks;
  }
  EXPECT_EQ(desktop, kDesktopRecords) << "a record of the desktop's is missing or out of order";
  EXPECT_GE(checks, 1) << "the cron run's check is missing";
}

// The user's own /run/user/UID, on a file system of this test's over /run/user: the tests'
// mount namespace (tests/support/private_network.sh) keeps it from the rest of the machine.
class UserRunDir {
 public:
  // Mounting needs privileges over the mount namespace, so a failure is kept in mounted_ for the
  // test to assert on. The directory is made with mode 0700, for its owner alone.
  UserRunDir() {
    mounted_ =
        ::mount("tarvo-run-user", "/run/user", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") == 0;
    if (mounted_) ::mkdir(path().c_str(), 0700);
  }
  ~UserRunDir() {
    // A lazy unmount detaches the tree at once, even if a process still has a file or socket open
    // in it.
    if (mounted_) ::umount2("/run/user", MNT_DETACH);
  }
  // A copy would unmount /run/user a second time in its destructor.
  UserRunDir(const UserRunDir&) = delete;
  UserRunDir& operator=(const UserRunDir&) = delete;

  bool mounted() const { return mounted_; }
  static fs::path path() { return "/run/user/" + std::to_string(::geteuid()); }

 private:
  bool mounted_ = false;
};

TEST_F(ProgramTest, ARunWithoutXdgRuntimeDirHandsItsCommandToTheDesktopsInstance) {
  // Declared before the desktop process, so the mount is destroyed after it.
  UserRunDir run_user;
  ASSERT_TRUE(run_user.mounted()) << "/run/user cannot be covered: " << std::strerror(errno);
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!"));
  write_config();
  // The desktop session's instance, with the runtime directory that logind made.
  runtime_dir_ = UserRunDir::path();
  // The same iterator serves to change the entry and later to erase it, so environment_ must not
  // gain or lose entries in between.
  const auto xdg = std::find_if(environment_.begin(), environment_.end(),
                                [](const auto& e) { return e.starts_with("XDG_RUNTIME_DIR="); });
  ASSERT_NE(xdg, environment_.end());
  *xdg = "XDG_RUNTIME_DIR=" + runtime_dir_.string();
  ProgramProcess desktop = start({"hidden"});
  // Without this wait the next run could come before the socket exists and become the primary
  // itself.
  ASSERT_TRUE(wait_for_instance_socket(std::chrono::seconds(10))) << desktop.output();

  // A cron job has no XDG_RUNTIME_DIR.
  environment_.erase(xdg);
  // The variable is gone now, so the runs below have to find the socket by another route. A second
  // `hidden` has nothing to do and says so, still with exit code 0.
  Finished hidden = run({"hidden"});
  EXPECT_EQ(hidden.output, "Another TARVO instance is already running.\n");
  EXPECT_EQ(hidden.exit_code, 0);
  Finished cron = run({"execute"});
  EXPECT_EQ(cron.output, "当前在线\n");
  EXPECT_EQ(cron.exit_code, 0);
  EXPECT_TRUE(desktop.running()) << desktop.output();
}

}  // namespace
}  // namespace tarvo::blackbox
