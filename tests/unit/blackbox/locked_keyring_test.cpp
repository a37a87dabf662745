#include "late_prompter.h"
#include "logging/log_codec.h"
#include "platform/credential_store.h"
#include "program_fixture.h"
#include "session_keyring.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarvo::blackbox {
namespace {

constexpr const char* kNoAccount = "系统凭据库中没有保存校园网账号，请在设置中重新设置账号";
constexpr const char* kLocked =
    "无法读取系统凭据库: Secret Service 返回错误：the keyring that holds the campus account is "
    "locked";

// The keyring is locked as the desktop locks it; no unlock prompt can be shown here (no
// display), which is what a dismissed prompt gives too.
class LockedKeyringRun : public ProgramTest {
 protected:
  // The next test stores its account into an open keyring.
  void TearDown() override { EXPECT_EQ(keyring_.unlock(kKeyringPassword), ""); }

  // Message and detail of each check's record in log.bin, oldest first.
  std::vector<std::string> check_records() const {
    const std::string log = read_log_file();
    const DecodedLogFile decoded = decode_log_text(log);
    std::vector<std::string> out;
    for (const LogRecord& r : decoded.records) {
      if (r.source_file.str() != kChecksSource) continue;
      out.push_back(r.message.str() + " | " + r.detail.str());
    }
    return out;
  }

  test::SessionKeyring keyring_;
};

TEST_F(LockedKeyringRun, OnlyAMissingAccountAsksForANewOne) {
  // Locked by the desktop's lock action, or loaded locked from its file by a new daemon (an
  // automatic login, a daemon restart), where only hashed attributes can be matched.
  enum class Keyring { Open, Locked, LoadedLocked };
  struct Case {
    const char* name;
    bool stored;
    Keyring keyring;
    std::string line;
    std::string record;
  };
  const std::string locked_record =
      "无法读取系统凭据库 | 无法读取系统凭据库\n\nCaused by:\n    Secret Service 返回错误：the "
      "keyring that holds the campus account is locked\nManually triggered";
  const std::string no_account_record =
      std::string(kNoAccount) + " | " + kNoAccount + "\nManually triggered";
  const Case cases[] = {
      {"stored, locked", true, Keyring::Locked, kLocked, locked_record},
      {"stored, loaded locked", true, Keyring::LoadedLocked, kLocked, locked_record},
      {"nothing stored, locked", false, Keyring::Locked, kNoAccount, no_account_record},
      {"nothing stored, loaded locked", false, Keyring::LoadedLocked, kNoAccount,
       no_account_record},
      {"nothing stored, unlocked", false, Keyring::Open, kNoAccount, no_account_record},
  };
  campus_.dorm_gateway_accepts();
  write_config();
  std::size_t records = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
    if (!c.stored) {
      ASSERT_EQ(keyring_.remove(platform::kCredentialTarget), "");
    }
    if (c.keyring == Keyring::Locked) {
      ASSERT_EQ(keyring_.lock(), "");
    }
    if (c.keyring == Keyring::LoadedLocked) {
      ASSERT_EQ(keyring_.restart_locked(), "");
    }

    const Finished finished = run({"execute"});
    EXPECT_EQ(finished.output, c.line + "\n");
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_TRUE(campus_.gateway.requests().empty());
    const std::vector<std::string> logged = check_records();
    ASSERT_EQ(logged.size(), ++records);
    EXPECT_EQ(logged.back(), c.record);
  }
}

TEST_F(LockedKeyringRun, TheCheckAfterAnUnlockLogsInAgain) {
  campus_.dorm_gateway_accepts();
  write_config();
  const char* kLoggedIn = "宿舍区认证成功";

  EXPECT_EQ(run({"execute"}).output, std::string(kLoggedIn) + "\n");
  ASSERT_EQ(keyring_.lock(), "");
  const Finished locked = run({"execute"});
  EXPECT_EQ(locked.output, std::string(kLocked) + "\n");
  EXPECT_EQ(locked.exit_code, 1);
  ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
  const Finished unlocked = run({"execute"});
  EXPECT_EQ(unlocked.output, std::string(kLoggedIn) + "\n");
  EXPECT_EQ(unlocked.exit_code, 0);

  EXPECT_EQ(campus_.gateway.requests().size(), 2u);
  const std::vector<std::string> logged = check_records();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], std::string(kLoggedIn) + " | Manually triggered");
  EXPECT_TRUE(logged[1].starts_with("无法读取系统凭据库 | ")) << logged[1];
  EXPECT_EQ(logged[2], std::string(kLoggedIn) + " | Manually triggered");
}

// A logon with the keyring loaded locked: the primary's start-up check meets the unlock prompt and
// the person answers it late, past a check's whole time limit (25 s), while timer checks come due
// (every 10 s) and an `execute` asks for a check. That one check logs in with the answer.
TEST_F(LockedKeyringRun, TheCheckWaitingAtTheUnlockPromptLogsInWithTheAnswer) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  constexpr auto kAnswerAfter = 28s;
  campus_.dorm_gateway_accepts();
  Settings settings;
  settings.check_interval_secs = kMinCheckIntervalSecs;
  write_config(settings);
  test::LatePrompter prompter;
  ASSERT_EQ(keyring_.restart_locked(prompter.bus_name()), "");
  prompter.type_password(kKeyringPassword, kAnswerAfter);

  const auto started = Clock::now();
  ProgramProcess primary = start({"hidden"});
  ASSERT_TRUE(wait_for_instance_socket(10s)) << primary.output();
  const Finished asked = run({"execute"}, 60s);
  const auto answered = Clock::now() - started;
  EXPECT_EQ(asked.output, "宿舍区认证成功\n");
  EXPECT_EQ(asked.exit_code, 0);
  EXPECT_GE(answered, kAnswerAfter);
  EXPECT_LT(answered, kAnswerAfter + 5s);
  EXPECT_FALSE(prompter.expecting());
  EXPECT_TRUE(primary.running()) << primary.output();
  primary.kill_now();

  const std::vector<std::string> logged = check_records();
  ASSERT_FALSE(logged.empty());
  EXPECT_TRUE(logged.front().starts_with("宿舍区认证成功 | ")) << logged.front();
  for (const std::string& record : logged) {
    EXPECT_EQ(record.find("网络检查超时"), std::string::npos) << record;
    EXPECT_EQ(record.find("无法读取系统凭据库"), std::string::npos) << record;
  }
}

TEST_F(LockedKeyringRun, ADismissedUnlockPromptReadsAsLocked) {
  using namespace std::chrono_literals;
  campus_.dorm_gateway_accepts();
  write_config();
  test::LatePrompter prompter;
  ASSERT_EQ(keyring_.restart_locked(prompter.bus_name()), "");
  prompter.dismiss(1s);
  const Finished dismissed = run({"execute"});
  EXPECT_EQ(dismissed.output, std::string(kLocked) + "\n");
  EXPECT_EQ(dismissed.exit_code, 1);
  EXPECT_FALSE(prompter.expecting());
  EXPECT_TRUE(campus_.gateway.requests().empty());
}

}  // namespace
}  // namespace tarvo::blackbox
