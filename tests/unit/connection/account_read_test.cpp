/*
 * Checks how load_account_credentials runs a blocking read of the account store: one at a time,
 * with the connection status updated, failures turned into texts and a question to the person made
 * visible to waiting callers. Each test passes a lambda as the read, which runs on the runtime's
 * blocking executor. Where timing matters, the lambda blocks on a promise that the test fulfils
 * later, so the test decides when a read ends. person_asked() is a free function, so its state
 * does not belong to the fixture and has to be false again after a question.
 */
#include "app/reconnect/connection/account_read.h"
#include "core/timers.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace tarvo::reconnect {
namespace {

using ::testing::ElementsAre;
using Stored = Result<std::optional<storage::Credentials>, storage::CredentialError>;

// A Stored has three outcomes: a filled optional is an account, an empty one means that none is
// stored, and an error means that the store could not be read.
Stored account(const char* name) {
  return std::optional<storage::Credentials>(storage::Credentials(name, SecretString("pw")));
}

class AccountReadTest : public ::testing::Test {
 protected:
  AccountReadTest() : runtime_(std::move(Runtime::build()).value()) {}
  // status_ is declared after runtime_ and would be destroyed before it, so the runtime is shut
  // down here while both still exist.
  ~AccountReadTest() override { runtime_->shutdown(); }

  // A read that may tell the person's question, or one that never asks.
  AccountSource source(CredentialRead read) {
    return AccountSource{runtime_->blocking_executor(), std::move(read)};
  }
  // A lambda without parameters lands here. The wrapper drops the notice, so such a read can never
  // report a question.
  AccountSource source(std::function<Stored()> read) {
    return source([read = std::move(read)](const platform::PromptNotice&) { return read(); });
  }

  // The read is taken by value so that it lives in the coroutine's frame, because a spawned task
  // outlasts the caller's temporaries. What a lambda captures by reference must still outlive the
  // task. The default sender has lost its receiver, so nobody watches it.
  template <class Read>
  asio::awaitable<Result<storage::Credentials>> read_account(
      Read read, WatchSender<bool> waiting = make_watch(false).first) {
    return load_account_credentials(status_.first, source(std::move(read)), std::move(waiting));
  }

  Result<storage::Credentials> load(std::function<Stored()> read) {
    return runtime_->block_on(read_account(std::move(read)));
  }

  // Gives up after 500 pauses of 2 ms, about a second or somewhat more, and then returns false for
  // the caller to assert on.
  bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::unique_ptr<Runtime> runtime_;
  std::pair<WatchSender<ConnectionStatus>, WatchReceiver<ConnectionStatus>> status_ =
      make_watch(ConnectionStatus{true, ConnectionState::Offline});
};

TEST_F(AccountReadTest, ALoginUnderWayShowsConnecting) {
  struct Case {
    ConnectionState before;
    ConnectionState after;
    bool published;
  };
  // Only the two idle states change. Online stays, so a login while online does not show as a
  // drop. In the last row the state is already right, and watchers must not be woken for it.
  const Case cases[] = {
      {ConnectionState::Offline, ConnectionState::Connecting, true},
      {ConnectionState::Unconfirmed, ConnectionState::Connecting, true},
      {ConnectionState::Online, ConnectionState::Online, false},
      {ConnectionState::Connecting, ConnectionState::Connecting, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    // The receiver then marks this value as seen; otherwise has_changed() below would report the
    // test's own send.
    status_.first.send(ConnectionStatus{true, c.before});
    (void)status_.second.borrow_and_update();
    auto read = load([] { return account("u"); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->account, "u");
    EXPECT_EQ(status_.second.has_changed(), c.published);
    EXPECT_EQ(status_.second.borrow(), (ConnectionStatus{true, c.after}));
  }
}

TEST_F(AccountReadTest, EachFailureHasItsText) {
  auto missing = load([] { return Stored(std::optional<storage::Credentials>()); });
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().chain(), ElementsAre(kNoStoredAccount));

  // The text for the reader comes first in the chain and the store's own message stays behind it
  // as the cause.
  auto failed = load([] {
    return Stored(storage::CredentialError(platform::CredentialStoreError{
        platform::CredentialStoreError::Kind::SecretService, 0, "the collection is locked"}));
  });
  ASSERT_FALSE(failed);
  ASSERT_EQ(failed.error().chain().size(), 2u);
  EXPECT_EQ(failed.error().chain()[0], "无法读取系统凭据库");
  EXPECT_THAT(failed.error().chain()[1], ::testing::HasSubstr("the collection is locked"));

  // An exception in the read comes back as an error value and does not reach the caller as an
  // exception.
  auto panicked = load([]() -> Stored { throw std::runtime_error("store crashed"); });
  ASSERT_FALSE(panicked);
  EXPECT_EQ(panicked.error().short_form(), "读取凭据的任务意外结束");
}

TEST_F(AccountReadTest, OneReadAtATime) {
  std::promise<void> release;
  // Both tasks hold a copy of the lambda and wait for the same promise, which needs a shared
  // future. One set_value() releases them both.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0}, most{0}, done{0};
  auto read = [&, released]() {
    // `most` keeps the highest number of reads inside the lambda at once, so an overlap would
    // leave 2 in it.
    most = std::max(most.load(), ++running);
    released.wait();
    --running;
    ++done;
    return account("u");
  };
  auto first = runtime_->spawn(read_account(read));
  auto second = runtime_->spawn(read_account(read));
  ASSERT_TRUE(wait_until([&] { return running.load() == 1; }));
  // That the second read does not start can only be seen by giving it time to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(running.load(), 1);
  release.set_value();
  EXPECT_TRUE(first.join_blocking());
  EXPECT_TRUE(second.join_blocking());
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(most.load(), 1);
}

TEST_F(AccountReadTest, AnAbandonedReadKeepsThePermitUntilItEnds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first_ended{false}, second_started{false};
  auto slow = [&, released]() {
    released.wait();
    first_ended = true;
    return account("first");
  };
  // The timeout ends the waiting coroutine, but the lambda stays blocked in its thread. The permit
  // has to stay with the read and not with the caller, or the next read would run beside this one.
  auto abandoned =
      runtime_->block_on(with_timeout(read_account(slow), std::chrono::milliseconds(50)));
  EXPECT_FALSE(abandoned.has_value());

  auto next = runtime_->spawn(read_account([&] {
    second_started = true;
    EXPECT_TRUE(first_ended.load());
    return account("second");
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(second_started.load());
  release.set_value();
  auto read = next.join_blocking();
  // Two results are nested here: the outer one tells whether the task was joined, the inner one
  // whether the account was loaded.
  ASSERT_TRUE(read);
  ASSERT_TRUE(read.value());
  EXPECT_EQ(read.value()->account, "second");
}

// The first read asks the person and waits for them; the second waits for the permit meanwhile.
// Both callers see the person's wait as theirs, and neither sees it once its own call is over.
TEST_F(AccountReadTest, BothTheReaderAndTheNextInLineWaitForThePerson) {
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  auto asks = [answered](const platform::PromptNotice& asking) {
    asking(true);
    answered.wait();
    asking(false);
    return account("first");
  };
  auto first_waiting = make_watch(false);
  auto second_waiting = make_watch(false);
  auto first = runtime_->spawn(read_account(CredentialRead(asks), first_waiting.first));
  // Once the first read has asked, it surely holds the permit. If the second were spawned earlier,
  // it could get the permit first and finish without waiting.
  ASSERT_TRUE(wait_until([&] { return first_waiting.second.borrow(); }));
  auto second =
      runtime_->spawn(read_account([] { return account("second"); }, second_waiting.first));
  // The second read never asks, so a true here can only come from the first one's question.
  EXPECT_TRUE(wait_until([&] { return second_waiting.second.borrow(); }));
  EXPECT_TRUE(person_asked().borrow());

  answer.set_value();
  EXPECT_TRUE(first.join_blocking());
  EXPECT_TRUE(second.join_blocking());
  EXPECT_FALSE(first_waiting.second.borrow());
  EXPECT_FALSE(second_waiting.second.borrow());
  EXPECT_FALSE(person_asked().borrow());
}

// A read that ends abnormally while the person is asked does not leave the next ones waiting.
TEST_F(AccountReadTest, AReadThatFailsWhileAskingEndsTheQuestion) {
  auto waiting = make_watch(false);
  auto crashed = runtime_->block_on(
      read_account(CredentialRead([](const platform::PromptNotice& asking) -> Stored {
                     asking(true);
                     // Thrown before any asking(false), so the question has to be ended by the
                     // code that runs the read.
                     throw std::runtime_error("store crashed");
                   }),
                   waiting.first));
  ASSERT_FALSE(crashed);
  EXPECT_FALSE(person_asked().borrow());
  EXPECT_FALSE(waiting.second.borrow());
}

}  // namespace
}  // namespace tarvo::reconnect
