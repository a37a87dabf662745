// A process that ends while the keyring's unlock prompt is up takes the prompt with it. Dismissing
// lasts for the rest of the process, so these tests run in a process of their own.

#include "app/storage/credentials.h"
#include "keyring_read.h"
#include "late_prompter.h"
#include "session_keyring.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace tarvo::storage {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kLocked = std::string("error ") + kLockedText;

// Longer than any test here runs: a person who never answers.
constexpr auto kNever = std::chrono::hours(1);

using test_support::wait_until;

// The account in a keyring loaded locked from its file, whose prompts go to `prompter`.
class DismissedPrompts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(keyring_.unlock(kKeyringPassword), "");
    ASSERT_EQ(keyring_.remove(platform::kCredentialTarget), "");
    auto stored = write_credentials(Credentials("2021001", SecretString("pw 1")));
    ASSERT_TRUE(stored) << stored.error().text();
    ASSERT_EQ(keyring_.restart_locked(prompter_.bus_name()), "");
  }
  void TearDown() override { EXPECT_EQ(keyring_.unlock(kKeyringPassword), ""); }

  test::SessionKeyring keyring_;
  test::LatePrompter prompter_;
};

// A detached call's outcome, so that a call that never ends fails the test and does not hang it.
std::future<std::string> in_background(std::function<std::string()> call) {
  auto outcome = std::make_shared<std::promise<std::string>>();
  std::future<std::string> ended = outcome->get_future();
  std::thread([call = std::move(call), outcome] { outcome->set_value(call()); }).detach();
  return ended;
}

// A save into the locked keyring shows its unlock prompt, and a read waits for one of its own
// behind it: the dismissal ends both, as locked keyrings, and the prompt goes away.
TEST_F(DismissedPrompts, WaitingCallsEndLockedAndLaterReadsAskNoOne) {
  prompter_.type_password(kKeyringPassword, kNever);
  std::future<std::string> saving = in_background([] {
    auto saved = write_credentials(Credentials("2021002", SecretString("pw 2")));
    return saved ? std::string("saved") : "error " + saved.error().text();
  });
  ASSERT_TRUE(wait_until([&] { return prompter_.prompting(); }, 10s));
  auto asked = std::make_shared<std::atomic<bool>>(false);
  std::future<std::string> reading = in_background([asked] {
    return outcome(read_credentials(system_credential_backend(), [&](bool asking) {
      if (asking) *asked = true;
    }));
  });
  ASSERT_TRUE(wait_until([&] { return asked->load(); }, 10s));

  const auto dismissed = Clock::now();
  platform::dismiss_credential_prompts();
  ASSERT_EQ(saving.wait_for(1s), std::future_status::ready) << "the save still waits";
  ASSERT_EQ(reading.wait_for(1s), std::future_status::ready) << "the read still waits";
  EXPECT_LT(Clock::now() - dismissed, 1s);
  EXPECT_EQ(saving.get(),
            "error Secret Service 返回错误：the keyring the campus account is saved in is locked");
  EXPECT_EQ(reading.get(), kLocked);
  EXPECT_TRUE(wait_until([&] { return !prompter_.prompting(); }, 1s)) << "the prompt is still up";

  // Another answer waits for a prompt that never comes.
  prompter_.type_password(kKeyringPassword, kNever);
  bool told = false;
  const auto later = Clock::now();
  EXPECT_EQ(outcome(read_credentials(system_credential_backend(), [&](bool) { told = true; })),
            kLocked);
  EXPECT_LT(Clock::now() - later, 1s);
  EXPECT_FALSE(told);
  EXPECT_FALSE(prompter_.prompting());
  EXPECT_TRUE(prompter_.expecting());
}

}  // namespace
}  // namespace tarvo::storage
