/*
 * Reads the account on the blocking pool while the network thread only awaits it. A process-wide
 * permit lets one read run at a time, and a process-wide watch tells whether that read is waiting
 * for the person. Each caller copies the watch into its own `waiting` flag for as long as its call
 * lasts, so a caller queued for the permit also sees the holder's question.
 */
#include "app/reconnect/connection/account_read.h"

#include "core/blocking.h"

#include <asio/experimental/awaitable_operators.hpp>

namespace tarvo::reconnect {
namespace {

// Never destroyed, like the permit it goes with.
const WatchSender<bool>& person_asked_sender() {
  static auto* asked = new WatchSender<bool>(make_watch(false).first);
  return *asked;
}

// Sends only on a change: setting true when the value is already true returns false from the
// callback and wakes no receiver.
void set(const WatchSender<bool>& watch, bool value) {
  watch.send_if_modified([value](bool& current) {
    if (current == value) return false;
    current = value;
    return true;
  });
}

// Ends the person's question when the read ends, whichever way it ends.
struct QuestionEnds {
  QuestionEnds() = default;
  QuestionEnds(const QuestionEnds&) = delete;
  QuestionEnds& operator=(const QuestionEnds&) = delete;
  ~QuestionEnds() { set(person_asked_sender(), false); }
};

// The permit is taken before the job is queued and then moved into it, so abandoning this
// coroutine does not release it while the read still runs.
asio::awaitable<Result<storage::Credentials>> read_under_permit(AccountSource source) {
  AsyncMutex::Guard permit = co_await account_read_permit().lock();
  auto job = [permit = std::move(permit), read = std::move(source.read)]() {
    // A local of the job, so it is destroyed before the captured permit: the question is back to
    // false before the next read can begin.
    const QuestionEnds ends;
    return read([](bool asking) { set(person_asked_sender(), asking); });
  };
  auto joined = co_await run_blocking(source.blocking, std::move(job));
  // Three layers are unwrapped in order: the task ended unexpectedly, the store reported an error,
  // or the store holds no account.
  if (!joined) co_return join_error_with_context(joined.error(), "读取凭据的任务意外结束");
  auto& stored = joined.value();
  if (!stored)
    co_return storage::credential_error_with_context(stored.error(), "无法读取系统凭据库");
  std::optional<storage::Credentials>& account = stored.value();
  if (!account) co_return AppError::message(kNoStoredAccount);
  co_return std::move(*account);
}

// Runs until cancelled.
asio::awaitable<void> follow(WatchReceiver<bool> asked, WatchSender<bool> waiting) {
  for (;;) {
    set(waiting, asked.borrow_and_update());
    // The value was marked as seen when it was copied, so a change made between the copy and this
    // wait still ends the wait.
    co_await asked.wait_unseen();
  }
}

}  // namespace

AsyncMutex& account_read_permit() {
  static AsyncMutex* permit = new AsyncMutex();  // never destroyed: a read may outlive main
  return *permit;
}

WatchReceiver<bool> person_asked() { return person_asked_sender().subscribe(); }

asio::awaitable<Result<storage::Credentials>> load_account_credentials(
    WatchSender<ConnectionStatus> status, AccountSource source, WatchSender<bool> waiting) {
  using namespace asio::experimental::awaitable_operators;
  // Online and Connecting are left alone, and returning false then spares the receivers a wake-up.
  status.send_if_modified([](ConnectionStatus& s) {
    if (s.state != ConnectionState::Offline && s.state != ConnectionState::Unconfirmed)
      return false;
    s.state = ConnectionState::Connecting;
    return true;
  });

  asio::awaitable<Result<storage::Credentials>> read = read_under_permit(std::move(source));
  asio::awaitable<void> followed = follow(person_asked(), waiting);
  // follow() has no end of its own, so the read is the side that finishes; follow() is then
  // cancelled and index 0 holds the result.
  auto race = std::move(read) || std::move(followed);
  // follow() may be cancelled before it passes on the last change, so `waiting` is lowered by hand
  // afterwards.
  auto done = co_await std::move(race);
  set(waiting, false);
  co_return std::get<0>(std::move(done));
}

}  // namespace tarvo::reconnect
