#include "app/storage/credentials.h"
#include "app/storage/setup.h"
#include "keyring_read.h"
#include "late_prompter.h"
#include "session_keyring.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::storage {
namespace {

// Runs against a real Secret Service: a fresh gnome-keyring on a private session bus.
TEST(SecretService, RoundTripThroughTheKeyring) {
  auto none = read_credentials();
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(write_credentials(Credentials("2021001", SecretString("first pw"))));
  ASSERT_TRUE(write_credentials(Credentials("2021002", SecretString("密码 second"))));
  auto back = read_credentials();
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_TRUE(back->has_value());
  EXPECT_EQ((*back)->account, "2021002");
  EXPECT_EQ((*back)->password.view(), "密码 second");

  // The secret is the blob itself, so a damaged one is reported, not repaired.
  const std::uint8_t damaged[] = {0x03, 'a', 'b'};
  ASSERT_TRUE(platform::write_credential_blob(damaged));
  auto bad = read_credentials();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "无法解析系统凭据：unexpected end of data");
}

// The daemon keeps a client's session until it is closed or the client leaves the bus, and the
// program stays on the bus as long as it runs: every read and save closes the session it opened.
TEST(SecretService, ReadsAndSavesLeaveNoSessionOpen) {
  tarvo::test::SessionKeyring keyring;
  const int before = keyring.open_sessions();
  ASSERT_GE(before, 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(write_credentials(Credentials("2021001", SecretString("pw 1"))));
    EXPECT_EQ(outcome(read_credentials()), "account 2021001");
  }
  EXPECT_EQ(keyring.open_sessions(), before);
  EXPECT_EQ(keyring.remove(platform::kCredentialTarget), "");
}

// The keyring is locked as the desktop locks it. No prompter can start here (no display), which
// is what a dismissed unlock prompt gives too.
class LockedKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
    ASSERT_EQ(keyring_.remove(platform::kCredentialTarget), "");
  }
  void TearDown() override {
    EXPECT_EQ(keyring_.unlock(kKeyringPassword), "");
    EXPECT_EQ(keyring_.remove(platform::kCredentialTarget), "");
  }

  // Locked by the desktop's lock action, where the daemon still matches every attribute, or
  // loaded locked from the file by a new daemon, where it matches only the hashed ones.
  enum class Keyring { Open, Locked, LoadedLocked };
  void lock(Keyring how) {
    if (how == Keyring::Locked) {
      ASSERT_EQ(keyring_.lock(), "");
    }
    if (how == Keyring::LoadedLocked) {
      ASSERT_EQ(keyring_.restart_locked(), "");
    }
  }

  void store_account() {
    auto stored = write_credentials(Credentials("2021001", SecretString("pw 1")));
    ASSERT_TRUE(stored) << stored.error().text();
  }

  tarvo::test::SessionKeyring keyring_;
};

TEST_F(LockedKeyring, OnlyAMissingItemReadsAsNone) {
  const std::vector<std::string> kLockedRecord = {
      "无法读取系统凭据",
      "SecretService(\n    \"the keyring that holds the campus account is locked\",\n)"};
  struct Case {
    const char* name;
    bool stored;
    Keyring keyring;
    std::string read;
    // What the first start's check makes of it: the account step skipped, and what it logs.
    bool skip_account_step;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"stored, unlocked", true, Keyring::Open, "account 2021001", true, {}},
      {"stored, locked", true, Keyring::Locked, std::string("error ") + kLockedText, false,
       kLockedRecord},
      {"stored, loaded locked", true, Keyring::LoadedLocked, std::string("error ") + kLockedText,
       false, kLockedRecord},
      {"nothing stored, unlocked", false, Keyring::Open, "none", false, {}},
      {"nothing stored, locked", false, Keyring::Locked, "none", false, {}},
      {"nothing stored, loaded locked", false, Keyring::LoadedLocked, "none", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
    ASSERT_EQ(keyring_.remove(platform::kCredentialTarget), "");
    if (c.stored) store_account();
    lock(c.keyring);

    EXPECT_EQ(outcome(read_credentials()), c.read);

    test_support::TempDir dir;
    auto config = make_watch(ConfigState::not_configured());
    auto log = make_queue<LogCommand>(kLogQueueCapacity);
    StorageContext ctx{dir.path(), dir / "tarvo", system_access(), config.first, log.first};
    (void)test_support::take_log_records();
    auto check = prepare_setup(ctx);
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->skip_account_step, c.skip_account_step);
    std::vector<std::string> logged;
    for (const LogRecord& r : test_support::take_log_records()) {
      EXPECT_EQ(r.level, LogLevel::Error);
      EXPECT_EQ(r.source_file.str(), "src\\app\\storage\\setup");
      logged.push_back(r.message.str());
      logged.push_back(r.detail.str());
    }
    EXPECT_EQ(logged, c.logged);
  }
}

TEST_F(LockedKeyring, EachReadSeesTheKeyringAsItIsThen) {
  store_account();
  EXPECT_EQ(outcome(read_credentials()), "account 2021001");
  ASSERT_EQ(keyring_.lock(), "");
  EXPECT_EQ(outcome(read_credentials()), std::string("error ") + kLockedText);
  EXPECT_EQ(outcome(read_credentials()), std::string("error ") + kLockedText);
  ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
  auto back = read_credentials();
  EXPECT_EQ(outcome(back), "account 2021001");
  if (back && *back) {
    EXPECT_EQ((*back)->password.view(), "pw 1");
  }
}

TEST_F(LockedKeyring, SavingIntoALockedKeyringSaysSo) {
  ASSERT_EQ(keyring_.lock(), "");
  auto saved = write_credentials(Credentials("2021001", SecretString("pw 1")));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(),
            "Secret Service 返回错误：the keyring the campus account is saved in is locked");
  ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
  EXPECT_EQ(outcome(read_credentials()), "none");
}

// A keyring loaded locked whose unlock prompt a person answers late: the read tells when the
// person is asked and when they answered, and goes on with what they answered.
TEST_F(LockedKeyring, TheReadWaitsForThePersonAndSaysSo) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    bool types_password;
    std::string read;
  };
  const Case cases[] = {
      {"the password typed", true, "account 2021001"},
      {"the prompt dismissed", false, std::string("error ") + kLockedText},
  };
  test::LatePrompter prompter;
  store_account();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(keyring_.restart_locked(prompter.bus_name()), "");
    constexpr auto kAnswerAfter = 500ms;
    if (c.types_password) {
      prompter.type_password(kKeyringPassword, kAnswerAfter);
    } else {
      prompter.dismiss(kAnswerAfter);
    }
    std::mutex mutex;
    std::vector<bool> told;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration asked_after{};
    auto read = read_credentials(system_credential_backend(), [&](bool asking) {
      const std::lock_guard lock(mutex);
      if (asking) asked_after = std::chrono::steady_clock::now() - start;
      told.push_back(asking);
    });
    EXPECT_EQ(outcome(read), c.read);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_LT(asked_after, kAnswerAfter);
    EXPECT_FALSE(prompter.expecting());
  }
  // Unlocked now: read without asking anyone.
  std::vector<bool> told;
  ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
  EXPECT_EQ(outcome(read_credentials(system_credential_backend(),
                                     [&](bool asking) { told.push_back(asking); })),
            "account 2021001");
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace tarvo::storage
