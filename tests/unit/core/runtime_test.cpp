/*
 * Tests the runtime together with what runs on it: tasks, task sets and blocking jobs. block_on
 * drives a coroutine on a worker thread and hands back its value or exception, while spawn gives a
 * handle whose join reports either a value or a JoinError, which tells cancellation from an
 * exception. run_blocking moves a job off the worker and resumes the caller there afterwards. The
 * time limits are far shorter than the sleeps they guard, so a passing test shows that the wait
 * was cut short.
 */
#include "core/async_mutex.h"
#include "core/blocking.h"
#include "core/queue.h"
#include "core/runtime.h"
#include "core/task.h"
#include "core/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<Runtime> make_runtime() {
  auto rt = Runtime::build("tarvo-network", 2);
  EXPECT_TRUE(rt.ok());
  return std::move(rt).value();
}

TEST(Runtime, SpawnedWorkRunsOnTheWorkerAndBlockOnReturnsItsValue) {
  auto rt = make_runtime();
  EXPECT_FALSE(rt->in_runtime_thread());
  auto main_id = std::this_thread::get_id();
  Runtime* runtime = rt.get();
  // The lambda takes parameters instead of captures because they are kept in the coroutine frame,
  // whereas captures would die with the temporary closure. That matters for spawn, where the body
  // can outlive the statement.
  int value = rt->block_on([](Runtime* runtime, std::thread::id main_id) -> asio::awaitable<int> {
    EXPECT_NE(std::this_thread::get_id(), main_id);
    EXPECT_TRUE(runtime->in_runtime_thread());
    co_return 42;
  }(runtime, main_id));
  EXPECT_EQ(value, 42);
}

asio::awaitable<int> throws_boom() {
  // The wait makes the exception come after a suspension and not while the task is starting.
  co_await sleep(1ms);
  throw std::runtime_error("boom");
}

TEST(Runtime, BlockOnRethrowsWhatTheTaskThrew) {
  auto rt = make_runtime();
  EXPECT_THROW(rt->block_on(throws_boom()), std::runtime_error);
}

TEST(Task, ExceptionEndsTheTaskAsPanicked) {
  auto rt = make_runtime();
  auto handle = rt->spawn(throws_boom());
  auto r = handle.join_blocking();
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().cancelled);
  EXPECT_EQ(r.error().text, "task panicked: boom");
  EXPECT_TRUE(handle.is_finished());
  EXPECT_EQ(join_error_with_context(r.error(), "检查任务失败").full_form(),
            "检查任务失败: task panicked: boom");
}

TEST(Task, AbortCancelsAtTheNextWait) {
  auto rt = make_runtime();
  std::atomic<bool> saw_abort{false};
  auto body = [](std::atomic<bool>* saw_abort) -> asio::awaitable<void> {
    try {
      co_await sleep(10s);
    } catch (const std::system_error& e) {
      *saw_abort = e.code() == asio::error::operation_aborted;
      // Rethrown so that the task ends through the cancellation and not by a normal return.
      throw;
    }
  };
  auto handle = rt->spawn(body(&saw_abort));
  // Gives the body time to reach its sleep, so that the abort interrupts a wait already under way.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(handle.is_finished());
  auto started = std::chrono::steady_clock::now();
  handle.abort();
  auto r = handle.join_blocking();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().cancelled);
  EXPECT_EQ(r.error().text, "task was cancelled");
  EXPECT_TRUE(saw_abort.load());
}

TEST(Task, JoinFromAnotherTaskGetsTheValue) {
  auto rt = make_runtime();
  auto inner = rt->spawn([]() -> asio::awaitable<int> {
    co_await sleep(5ms);
    co_return 7;
  }());
  auto r = rt->block_on([](TaskHandle<int>* inner) -> asio::awaitable<Result<int, JoinError>> {
    co_return co_await inner->join();
  }(&inner));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), 7);
}

TEST(Runtime, ShutdownCancelsTasksStillWaiting) {
  auto rt = make_runtime();
  // tx stays alive and sends nothing, so the recv can end just through the shutdown.
  auto [tx, rx] = make_queue<int>(1);
  auto handle =
      rt->spawn([](Receiver<int>* rx) -> asio::awaitable<void> { co_await rx->recv(); }(&rx));
  std::this_thread::sleep_for(10ms);
  auto started = std::chrono::steady_clock::now();
  rt->shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  auto r = handle.join_blocking();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().cancelled);

  // A spawn after shutdown must still give a handle, already finished, so that nobody waits for
  // work that will not run.
  auto late = rt->spawn([]() -> asio::awaitable<void> { co_return; }());
  EXPECT_TRUE(late.is_finished());
}

TEST(TaskSet, AbortAllThenJoinAllEndsEveryTask) {
  auto rt = make_runtime();
  TaskSet set(rt->executor());
  for (int i = 0; i < 3; ++i) set.spawn([]() -> asio::awaitable<void> { co_await sleep(10s); }());
  EXPECT_EQ(set.size(), 3u);
  set.abort_all();
  auto started = std::chrono::steady_clock::now();
  rt->block_on(set.join_all());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(set.size(), 0u);
}

TEST(RunBlocking, RunsOnThePoolAndResumesOnTheWorker) {
  auto rt = make_runtime();
  Runtime* runtime = rt.get();
  auto r = rt->block_on([](Runtime* runtime) -> asio::awaitable<bool> {
    auto worker = std::this_thread::get_id();
    // The worker's id is taken before the wait, so true means the job ran on another thread.
    auto job = [worker] { return std::this_thread::get_id() != worker; };
    auto on_pool = co_await run_blocking(*runtime, job);
    EXPECT_TRUE(runtime->in_runtime_thread());
    co_return on_pool.ok() && on_pool.value();
  }(runtime));
  EXPECT_TRUE(r);

  auto failed = rt->block_on([](Runtime* runtime) -> asio::awaitable<Result<void, JoinError>> {
    // The exception must come back inside the result, not be thrown into the awaiting coroutine.
    auto job = [] { throw std::runtime_error("disk gone"); };
    co_return co_await run_blocking(*runtime, job);
  }(runtime));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "task panicked: disk gone");
}

TEST(RunBlocking, CancelledCallerLeavesTheJobRunningAndItsGuardHeldUntilItEnds) {
  auto rt = make_runtime();
  AsyncMutex permit;
  auto guard = permit.try_lock();
  ASSERT_TRUE(guard.has_value());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> job_finished{false};

  auto body = [](Runtime* runtime, AsyncMutex::Guard guard, std::shared_future<void> released,
                 std::atomic<bool>* finished) -> asio::awaitable<void> {
    // The guard moves on into the job, which ties the lock to the job's life. Left in the
    // coroutine, it would be released by the abort while the job was still running.
    auto job = [guard = std::move(guard), released, finished] {
      released.wait();
      *finished = true;
    };
    auto r = co_await run_blocking(*runtime, std::move(job));
    (void)r;
  };
  auto task = rt->spawn(body(rt.get(), std::move(*guard), released, &job_finished));
  // This guard is already moved from, so the permit stays held by the task.
  guard.reset();
  std::this_thread::sleep_for(20ms);
  task.abort();
  auto r = task.join_blocking();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().cancelled);
  // The join has returned although the job still waits for release: the abort ended the caller's
  // wait, not the job.
  EXPECT_FALSE(job_finished.load());
  EXPECT_FALSE(permit.try_lock().has_value());

  release.set_value();
  std::optional<AsyncMutex::Guard> again;
  // The job frees its guard on its own thread some time after the release, so this polls, for
  // about a second at 5ms a try.
  for (int i = 0; i < 200 && !again; ++i) {
    std::this_thread::sleep_for(5ms);
    again = permit.try_lock();
  }
  EXPECT_TRUE(again.has_value());
  // The flag is set in the job's body, before the closure and its guard are destroyed, so getting
  // the permit implies that the flag is set.
  EXPECT_TRUE(job_finished.load());
}

}  // namespace
}  // namespace tarvo
