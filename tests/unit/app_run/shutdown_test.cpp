/*
 * Checks the order and the outcome of shutdown_background_services. ShutdownRig starts a thread
 * that plays the storage side and spawns coroutines for the scheduler and the check; shut_down()
 * then hands everything over. The switch's closing ends the scheduler, which sets a shared flag,
 * and the storage thread reads that flag on receiving its request, which proves the order. The
 * exit queue carries the storage thread's answer back.
 */
#include "app/shutdown.h"

#include "core/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using storage::StorageRequest;

// Short, since the silent case waits it out in full.
constexpr auto kStorageLimit = 200ms;

// Ends when the auto-check switch closes, like the scheduler; never for ever, so that a shutdown
// that keeps the switch open fails instead of hanging.
asio::awaitable<void> scheduler(WatchReceiver<std::uint8_t> auto_switch,
                                std::shared_ptr<std::atomic<bool>> ended, bool panics) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!auto_switch.is_closed()) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("the auto-check switch was never closed");
    co_await sleep(5ms);
  }
  // Set before the throw, so a scheduler that fails still counts as ended.
  ended->store(true);
  if (panics) throw std::runtime_error("scheduler failure");
}

asio::awaitable<std::uint8_t> check_ending_with(std::uint8_t code) { co_return code; }

asio::awaitable<std::uint8_t> check_that_panics() {
  throw std::runtime_error("check failure");
  // Never reached, but a co_return makes the function a coroutine, so the throw happens inside the
  // spawned task and not at the call.
  co_return 0;
}

enum class Storage { Answers, AnswersWithError, Silent, Gone };
enum class Check { None, Succeeds, Fails, Panics };

// What start-up hands to the shutdown, with the scheduler, the check and the storage thread
// played by the test.
class ShutdownRig {
 public:
  ShutdownRig(Storage storage, bool scheduler_panics, Check check) {
    auto [requests_tx, requests_rx] = make_queue<StorageRequest>(kUnbounded);
    auto [exit_tx, exit_rx] = make_queue<Result<PrimaryInstance>>(kUnbounded);
    storage_ = std::thread(
        [this, storage, rx = std::move(requests_rx), tx = std::move(exit_tx)]() mutable {
          play_storage(storage, rx, std::move(tx));
        });

    std::unique_ptr<Runtime> runtime = std::move(Runtime::build("tarvo-test")).value();
    auto [switch_tx, switch_rx] = make_watch<std::uint8_t>(1);
    TaskHandle<void> task =
        runtime->spawn(scheduler(std::move(switch_rx), scheduler_ended_, scheduler_panics));
    if (check == Check::Succeeds) check_.emplace(runtime->spawn(check_ending_with(0)));
    if (check == Check::Fails) check_.emplace(runtime->spawn(check_ending_with(1)));
    if (check == Check::Panics) check_.emplace(runtime->spawn(check_that_panics()));
    auto [config_tx, config_rx] = make_watch(storage::ConfigState::not_configured());
    services_.emplace(AppServices{std::move(runtime), std::move(exit_rx),
                                  storage::StorageHandle(std::move(requests_tx), config_rx),
                                  PrimaryInstance{}, std::move(switch_tx), std::move(task),
                                  reconnect::make_reconnect_channels().handle});
  }

  ~ShutdownRig() {
    // Before the join: a Silent storage thread waits for this promise and would otherwise never
    // end. shut_down() must have run by now, since until then `services_` holds the request sender
    // and the thread may still sit in recv_blocking().
    release_storage_.set_value();
    // got_shutdown_after_the_scheduler() may have joined it already.
    if (storage_.joinable()) storage_.join();
  }

  Result<ShutdownResult> shut_down() {
    // Works once per rig, as it moves the services and the check out.
    return shutdown_background_services(std::move(*services_), std::move(check_), kStorageLimit);
  }

  // Whether the storage thread got Shutdown, and only once the scheduler had ended; call after
  // shut_down().
  bool got_shutdown_after_the_scheduler() {
    // The join makes the plain bool below visible to this thread. With Storage::Silent it would
    // never return, as only the destructor releases that thread.
    storage_.join();
    return shutdown_after_scheduler_;
  }

 private:
  void play_storage(Storage storage, Receiver<StorageRequest>& requests,
                    Sender<Result<PrimaryInstance>> exit) {
    std::optional<StorageRequest> request = requests.recv_blocking();
    // A closed queue or another kind of request leaves this null, and the flag below false.
    auto* shutdown = request ? std::get_if<StorageRequest::Shutdown>(&request->item) : nullptr;
    shutdown_after_scheduler_ = shutdown && scheduler_ended_->load();
    // Silent and Gone both give no answer but differ in `exit`: Silent keeps it alive while it
    // waits, so the shutdown meets its limit; Gone destroys it on return, which closes the queue
    // at once.
    switch (storage) {
      case Storage::Answers:
        if (shutdown) exit.send_blocking(std::move(shutdown->instance));
        break;
      case Storage::AnswersWithError:
        exit.send_blocking(AppError::message("无法写入日志文件"));
        break;
      // Answers nothing until the test is over, however long the shutdown takes.
      case Storage::Silent: storage_released_.wait(); break;
      case Storage::Gone: break;
    }
  }

  // Declared before the future, whose initializer takes it from this promise.
  std::promise<void> release_storage_;
  std::future<void> storage_released_ = release_storage_.get_future();
  std::shared_ptr<std::atomic<bool>> scheduler_ended_ = std::make_shared<std::atomic<bool>>(false);
  bool shutdown_after_scheduler_ = false;
  std::thread storage_;
  std::optional<TaskHandle<std::uint8_t>> check_;
  std::optional<AppServices> services_;
};

TEST(Shutdown, TheExitCodeIsTheCheckTasksOutput) {
  struct Case {
    const char* name;
    Check check;
    std::uint8_t exit_code;
  };
  const Case cases[] = {
      {"no execute check", Check::None, 0},
      {"check succeeded", Check::Succeeds, 0},
      {"check failed", Check::Fails, 1},
      {"check panicked", Check::Panics, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShutdownRig rig(Storage::Answers, false, c.check);
    Result<ShutdownResult> r = rig.shut_down();
    ASSERT_TRUE(r.ok()) << r.error().full_form();
    EXPECT_EQ(r->exit_code, c.exit_code);
    EXPECT_TRUE(rig.got_shutdown_after_the_scheduler());
  }
}

TEST(Shutdown, AStorageThreadThatDoesNotFinishIsReported) {
  struct Case {
    const char* name;
    Storage storage;
    std::string error;
  };
  const Case cases[] = {
      {"silent", Storage::Silent, "could not finish storage operations: 等待存储线程退出超时"},
      {"gone", Storage::Gone, "could not finish storage operations: 存储线程意外停止"},
      {"own error", Storage::AnswersWithError,
       "could not finish storage operations: 无法写入日志文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShutdownRig rig(c.storage, false, Check::Succeeds);
    const auto before = std::chrono::steady_clock::now();
    Result<ShutdownResult> r = rig.shut_down();
    const auto waited = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().full_form(), c.error);
    // Only here does the limit decide: the wait takes at least 200 ms, and under 5 * 200 = 1000 ms
    // to show that it is bounded.
    if (c.storage == Storage::Silent) {
      EXPECT_EQ(r.error().io_kind(), IoKind::TimedOut);
      EXPECT_GE(waited, kStorageLimit);
      EXPECT_LT(waited, 5 * kStorageLimit);
    }
  }
}

TEST(Shutdown, AFailedSchedulerWinsOverAStorageError) {
  // With Silent both sides fail and the scheduler's error has to win; with Answers it is the only
  // failure.
  for (Storage storage : {Storage::Silent, Storage::Answers}) {
    ShutdownRig rig(storage, true, Check::Succeeds);
    Result<ShutdownResult> r = rig.shut_down();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().short_form(), "network scheduler stopped unexpectedly");
    EXPECT_EQ(r.error().full_form().find("存储"), std::string::npos) << r.error().full_form();
  }
}

}  // namespace
}  // namespace tarvo
