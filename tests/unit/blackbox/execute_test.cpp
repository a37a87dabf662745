/*
 * Runs the program with `execute` against scripted campus servers and compares its console output,
 * its exit code and what it leaves in its folder. Each test scripts the servers and writes the
 * configuration before the start, then decodes log.bin to count the checks recorded there. A table
 * covers the login outcomes; the single tests cover the login request's content, leftovers of a
 * killed run, a missing configuration, and a log.bin that is a link, is locked or belongs to
 * another user.
 */
#include "logging/log_codec.h"
#include "program_fixture.h"
#include "support/lock_holder.h"
#include "support/wait_until.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;
using fakes::FakeReply;

// The checks' records among the whole records of a log.bin's bytes.
std::vector<LogRecord> checks_in(const std::string& log) {
  // Neither header_ok nor good_end is looked at here, so a test that cares about a damaged or
  // cut-off log has to decode it itself.
  DecodedLogFile decoded = decode_log_text(log);
  std::vector<LogRecord> checks;
  std::copy_if(decoded.records.begin(), decoded.records.end(), std::back_inserter(checks),
               [](const LogRecord& r) { return r.source_file.str() == kChecksSource; });
  return checks;
}

// One outcome: `script` sets the servers' replies before the start, and `line` is the whole
// expected output without its newline. `name` becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ExecuteCase {
  const char* name;
  std::function<void(LoopbackCampus&)> script;
  std::string line;
  int exit_code;
};

// GoogleTest finds this by overload and prints the name; without it a failing case would be shown
// as the struct's raw bytes.
void PrintTo(const ExecuteCase& c, std::ostream* os) { *os << c.name; }

const ExecuteCase kCases[] = {
    {"DormitorySuccess", [](LoopbackCampus& t) { t.dorm_gateway_accepts(); }, "宿舍区认证成功", 0},
    {"DormitoryRejectsThePassword",
     [](LoopbackCampus& t) {
       // The probe's redirect leads to the dormitory gateway, whose page decides the outcome:
       // LoginID_2 gives the rejection here, LoginID_3 in the stored-account test below gives exit
       // code 0.
       t.probe.reply_always(LoopbackCampus::dorm_redirect());
       t.gateway.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_2.htm-->"));
     },
     "宿舍区网关拒绝了登录，请核对校园网账号和密码", 1},
    {"StaffSuccess",
     [](LoopbackCampus& t) { t.staff_portal_answers("callback({\"error\":\"ok\"})"); },
     "教工区认证成功", 0},
    {"StaffPortalRejectsThePassword",
     [](LoopbackCampus& t) {
       // Both fields come back in the expected line: `error` as the code, `error_msg` inside the
       // full-width brackets.
       t.staff_portal_answers(
           "callback({\"error\":\"login_error\",\"error_msg\":\"E2901: Password is error.\"})");
     },
     "教工区登录请求出错: login_error（E2901: Password is error.）", 1},
    {"AlreadyOnline",
     [](LoopbackCampus& t) { t.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n")); },
     "当前在线", 0},
    {"NotOnCampus", [](LoopbackCampus&) {}, "似乎不在校园网范围内", 1},
};

class ExecuteRun : public ProgramTest, public ::testing::WithParamInterface<ExecuteCase> {};

// Compares the output as a whole, so any extra line on the console fails the case too.
TEST_P(ExecuteRun, PrintsTheOutcomeAndExitsWithItsCode) {
  const ExecuteCase& c = GetParam();
  c.script(campus_);
  write_config();

  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, c.line + "\n");
  EXPECT_EQ(finished.exit_code, c.exit_code);

  // One requested check and no automatic one.
  EXPECT_EQ(campus_.probe.requests().size(), 1u);
  const std::string log = read_log_file();
  const DecodedLogFile decoded = decode_log_text(log);
  ASSERT_TRUE(decoded.header_ok);
  // The decoder got through to the last byte, so no half-written record is left at the end.
  EXPECT_EQ(decoded.good_end, log.size());
  int checks = 0;
  for (const LogRecord& r : decoded.records) {
    if (r.source_file.str() != kChecksSource) continue;
    ++checks;
    EXPECT_TRUE(r.detail.str().ends_with("Manually triggered")) << r.detail.str();
  }
  EXPECT_EQ(checks, 1);
  // Searches the raw bytes, not the decoded records, so the password is found wherever in the file
  // it stands, plain or as the login form encodes it.
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(kPasswordFormEncoded), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ExecuteRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, TheDormitoryGatewayGetsTheStoredAccount) {
  campus_.probe.reply_always(LoopbackCampus::dorm_redirect());
  campus_.gateway.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->"));
  write_config();
  ASSERT_EQ(run({"execute"}).exit_code, 0);
  const auto requests = campus_.gateway.requests();
  ASSERT_EQ(requests.size(), 1u);
  // %2C is an encoded comma: the account must directly follow ",0," in the form's body.
  EXPECT_NE(requests[0].body.find(std::string("%2C0%2C") + kAccount), std::string::npos);
  EXPECT_NE(requests[0].body.find(kPasswordFormEncoded), std::string::npos);
}

TEST_F(ProgramTest, ALogBinLinkIsNeverWrittenThrough) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::filesystem::path kept = root_ / "kept.bin";
  const std::string content(2000, 'k');
  std::ofstream(kept, std::ios::binary) << content;
  const std::filesystem::path nowhere = root_ / "nowhere.bin";
  // Two kinds of target: writing through the link would change the existing file, and would create
  // the missing one.
  for (const auto& target : {kept, nowhere}) {
    SCOPED_TRACE(target.filename().string());
    // Removes the link itself, not its target; on the first pass a log.bin that is not there is no
    // error.
    std::filesystem::remove(app_dir_ / "log.bin");
    std::filesystem::create_symlink(target, app_dir_ / "log.bin");
    const Finished finished = run({"execute"});
    EXPECT_EQ(finished.output, "当前在线\n");
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(app_dir_ / "log.bin"));
  }
  std::ifstream in(kept, std::ios::binary);
  const std::string after(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(after.size(), content.size());
  // A plain comparison keeps the 2000 bytes out of the failure message; the size check above tells
  // of growth or truncation.
  EXPECT_TRUE(after == content) << "the target was rewritten";
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(ProgramTest, AStartRemovesWhatAKilledRunLeftAndNothingElse) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::vector<std::string> ours = {".config.bin.Ab12Cd", ".log.bin.Xy34Zw",
                                         ".tarvo-update-Q1w2E3"};
  // Near misses: the first has a six-character ending but another prefix, the second has our
  // prefix but an ending of four characters, not six.
  const std::vector<std::string> theirs = {".tmpAb12Cd", ".config.bin.Ab12", "notes.txt"};
  // This leftover is a folder with a file in it, so removing it has to take its contents along.
  std::filesystem::create_directory(app_dir_ / ".tarvo-update-Q1w2E3");
  std::filesystem::copy_file(program_, app_dir_ / ".tarvo-update-Q1w2E3" / "update");
  // Only the first two; the third name is already the folder made above.
  for (const auto& name : {ours[0], ours[1]}) std::ofstream(app_dir_ / name) << "half";
  for (const auto& name : theirs) std::ofstream(app_dir_ / name) << "theirs";

  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, "当前在线\n");
  EXPECT_EQ(finished.exit_code, 0);
  for (const auto& name : ours) EXPECT_FALSE(std::filesystem::exists(app_dir_ / name)) << name;
  for (const auto& name : theirs) EXPECT_TRUE(std::filesystem::exists(app_dir_ / name)) << name;
}

// Another program holds log.bin's lock for good, as one stopped in the middle of a write does;
// anyone who may read the file can take it.
TEST_F(ProgramTest, ALogBinLockedByAnotherProgramCostsOnlyThatRunsRecords) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::filesystem::path log = app_dir_ / "log.bin";
  // Counts the checks in the whole log and, on each call, also expects the file to decode to its
  // end.
  auto checks_logged = [&] {
    const std::string bytes = read_log_file();
    const DecodedLogFile decoded = decode_log_text(bytes);
    EXPECT_EQ(decoded.good_end, bytes.size());
    return std::count_if(decoded.records.begin(), decoded.records.end(),
                         [](const LogRecord& r) { return r.source_file.str() == kChecksSource; });
  };
  auto mode = [&] { return std::filesystem::status(log).permissions(); };
  using std::filesystem::perms;

  // The undisturbed run gives the output and exit code that the run under the lock is compared
  // with, and leaves one check in the log.
  const Finished free = run({"execute"});
  ASSERT_EQ(free.exit_code, 0);
  ASSERT_EQ(checks_logged(), 1);
  EXPECT_EQ(mode(), perms::owner_read | perms::owner_write);

  // Widens the mode from 0600 to 0644, so that the check after the locked run can tell whether the
  // program narrowed it again.
  std::filesystem::permissions(log, perms::group_read | perms::others_read,
                               std::filesystem::perm_options::add);
  {
    test_support::LockHolder holder(log);
    ASSERT_TRUE(holder.held());
    const Finished held = run({"execute"});
    // Beside the outcome, the console tells of the records that could not be written.
    const std::string told = "无法写入日志\n等待日志文件锁超时\n";
    std::string outcome = held.output;
    int times_told = 0;
    // The notice may come several times and anywhere in the output. After an erase the rest moves
    // up, so the search goes on from the same position; what remains must equal the free run's
    // output.
    for (auto at = outcome.find(told); at != std::string::npos; at = outcome.find(told, at)) {
      outcome.erase(at, told.size());
      ++times_told;
    }
    EXPECT_EQ(outcome, free.output) << held.output;
    EXPECT_GE(times_told, 1) << held.output;
    EXPECT_EQ(held.exit_code, free.exit_code);
  }
  // The mode is back at 0600 although the lock was held throughout the run, and the count is still
  // 1 because that run's check was not recorded.
  EXPECT_EQ(mode(), perms::owner_read | perms::owner_write);
  EXPECT_EQ(checks_logged(), 1);

  const Finished after = run({"execute"});
  EXPECT_EQ(after.exit_code, 0);
  // One from the first run and one from this run: the locked run's record is lost, not added
  // later.
  EXPECT_EQ(checks_logged(), 2);
}

// Another program holds log.bin's lock while a primary starts and lets go a little later, as a
// second instance that was stopped in the middle of a write and then goes on. The primary may
// run for days after it.
TEST_F(ProgramTest, ALogBinLockedWhileThePrimaryStartsIsWrittenOnceLetGo) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::filesystem::path log = app_dir_ / "log.bin";
  // Makes log.bin, so there is a file to lock, and leaves the first of the four manual checks
  // counted below.
  ASSERT_EQ(run({"execute"}).exit_code, 0);
  ASSERT_EQ(checks_in(read_log_file()).size(), 1u);

  // Declared outside the block so that the primary starts under the lock but outlives its holder.
  std::optional<ProgramProcess> primary;
  {
    test_support::LockHolder holder(log);
    ASSERT_TRUE(holder.held());
    // Taken before the start, so the lock is held for at least 3 seconds from here, the wait for
    // the socket included. If the socket takes longer, the sleep below returns at once.
    const auto let_go = std::chrono::steady_clock::now() + 3s;
    primary.emplace(start({"hidden"}));
    ASSERT_TRUE(wait_for_instance_socket(10s)) << primary->output();
    std::this_thread::sleep_until(let_go);
  }
  // These runs come after the lock was let go, with the primary's instance socket already up.
  for (int i = 0; i < 3; ++i) {
    const Finished forwarded = run({"execute"});
    EXPECT_EQ(forwarded.output, "当前在线\n");
    EXPECT_EQ(forwarded.exit_code, 0);
  }

  auto manual_checks = [&] {
    const auto checks = checks_in(read_log_file());
    return std::count_if(checks.begin(), checks.end(), [](const LogRecord& r) {
      return r.detail.str().ends_with("Manually triggered");
    });
  };
  // The log thread writes after the check has answered.
  test_support::wait_until([&] { return manual_checks() >= 4; }, 10s);
  // One check from before the primary plus the three of the loop make 4. The wait above is content
  // with more, so this is what catches a record written twice.
  EXPECT_EQ(manual_checks(), 4);
  EXPECT_TRUE(primary->running()) << primary->output();

  const std::string bytes = read_log_file();
  const DecodedLogFile decoded = decode_log_text(bytes);
  EXPECT_EQ(decoded.good_end, bytes.size());
  // Those of the start, kept while the lock was held, are there too, and nothing reads as a
  // log file that could not be used.
  const auto startup =
      std::count_if(decoded.records.begin(), decoded.records.end(),
                    [](const LogRecord& r) { return r.detail.str().ends_with("Startup check"); });
  EXPECT_EQ(startup, 1);
  for (const LogRecord& r : decoded.records) EXPECT_NE(r.message.str(), "无法启用日志文件");
}

// A file's bind mount in the tests' own mount namespace, undone when it goes.
class BindMount {
 public:
  // `to` must already exist, as a bind mount needs something to cover. A failure does not throw:
  // mounted() tells of it, and errno still holds the reason right after the construction.
  BindMount(const std::filesystem::path& from, std::filesystem::path to) : to_(std::move(to)) {
    mounted_ = ::mount(from.c_str(), to_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    // MNT_DETACH takes the mount out of the tree at once, even while a process still has the file
    // open.
    if (mounted_) ::umount2(to_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time.
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path to_;
  bool mounted_ = false;
};

// A log.bin of another user's in a folder shared with them: we may read and write it, but its
// mode is its owner's, and the system refuses to narrow it for us. The file is made outside the
// tests' namespace (tests/support/another_users_file.sh), where it can be given away.
TEST_F(ProgramTest, ALogBinOfAnotherUsersIsWrittenAsItIs) {
  const char* theirs = std::getenv("TARVO_ANOTHER_USERS_FILE");
  // A missing variable means the test was started the wrong way and fails; a variable naming a
  // file that does not exist means the machine could not make one, and skips.
  ASSERT_NE(theirs, nullptr) << "run through tests/support/another_users_file.sh";
  if (!std::filesystem::exists(theirs))
    GTEST_SKIP() << "no file of another user's: only the machine's root can make one";
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::filesystem::path log = app_dir_ / "log.bin";
  // An empty file for the mount to cover; from the next line on, this path names the other user's
  // file.
  std::ofstream{log};
  BindMount shared(theirs, log);
  ASSERT_TRUE(shared.mounted()) << std::strerror(errno);
  struct stat before {};
  ASSERT_EQ(::stat(log.c_str(), &before), 0);
  // The case's own conditions: another owner, and a chmod refused with EPERM. If either did not
  // hold, the run below would prove nothing about a file that cannot be narrowed.
  ASSERT_NE(before.st_uid, ::geteuid());
  ASSERT_NE(::chmod(log.c_str(), 0600), 0) << "another user's file could be narrowed";
  ASSERT_EQ(errno, EPERM);

  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, "当前在线\n");
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_EQ(checks_in(read_log_file()).size(), 1u);
  struct stat after {};
  ASSERT_EQ(::stat(log.c_str(), &after), 0);
  // The check was recorded through the mount, and the owner's mode is as it was before the run.
  EXPECT_EQ(after.st_mode, before.st_mode);
}

// No write_config() here: the run has to end with the request for the setup before it sends the
// probe anything.
TEST_F(ProgramTest, ExecuteWithoutConfigurationAsksForTheSetup) {
  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, "请先完成首次设置\n");
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_TRUE(campus_.probe.requests().empty());
}

}  // namespace
}  // namespace tarvo::blackbox
