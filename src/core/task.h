#pragma once

// Spawned coroutines with a handle to cancel them and to collect their outcome.

#include "core/app_error.h"
#include "core/async_wait.h"
#include "core/result.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvo {

// Why a task ended without its value.
struct JoinError {
  bool cancelled = false;
  std::string text;

  static JoinError panicked(std::exception_ptr e);
  static JoinError cancellation() { return {true, "task was cancelled"}; }
};

AppError join_error_with_context(const JoinError& error, std::string message);

namespace core_detail {

// The part of a task that cancels it, whatever its value type.
struct TaskControl : std::enable_shared_from_this<TaskControl> {
  explicit TaskControl(asio::any_io_executor ex) : executor(std::move(ex)) {}

  void request_abort() {
    if (finished.load()) return;
    abort_requested.store(true);
    asio::post(executor, [this, keep = shared_from_this()] {
      signal.emit(asio::cancellation_type::terminal);
    });
  }

  asio::any_io_executor executor;
  asio::cancellation_signal signal;  // used on `executor` only
  std::atomic<bool> abort_requested{false};
  std::atomic<bool> finished{false};
};

template <class T>
struct TaskState : TaskControl {
  explicit TaskState(asio::any_io_executor ex) : TaskControl(std::move(ex)) {}

  void finish(Result<T, JoinError> r, std::exception_ptr e) {
    std::lock_guard lock(mutex);
    result.emplace(std::move(r));
    exception = std::move(e);
    finished.store(true);
    cv.notify_all();
    wakers.wake_all();
  }

  // Taken once, by whichever join runs.
  Result<T, JoinError> take() {
    std::lock_guard lock(mutex);
    assert(result.has_value());
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access): set before the state turns finished
    Result<T, JoinError> r = std::move(*result);
    result.reset();
    return r;
  }

  std::mutex mutex;
  std::condition_variable cv;
  WakerList wakers;
  std::optional<Result<T, JoinError>> result;
  std::exception_ptr exception;  // what the task threw, for callers that re-raise it
};

// A task whose frame is destroyed before it ends (its executor shut down) counts as cancelled.
template <class T>
struct FinishOnDestroy {
  ~FinishOnDestroy() {
    if (!state->finished.load()) state->finish(JoinError::cancellation(), nullptr);
  }
  std::shared_ptr<TaskState<T>> state;
};

template <class T>
asio::awaitable<void> run_task(std::shared_ptr<TaskState<T>> state, asio::awaitable<T> task) {
  FinishOnDestroy<T> guard{state};
  std::exception_ptr thrown;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->finish(Result<void, JoinError>(), nullptr);
    } else {
      T value = co_await std::move(task);
      state->finish(Result<T, JoinError>(std::move(value)), nullptr);
    }
    co_return;
  } catch (...) {
    thrown = std::current_exception();
  }
  bool cancelled = false;
  if (state->abort_requested.load()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::system_error& e) {
      cancelled = e.code() == asio::error::operation_aborted;
    } catch (...) {
    }
  }
  state->finish(cancelled ? JoinError::cancellation() : JoinError::panicked(thrown), thrown);
}

}  // namespace core_detail

template <class T>
class TaskHandle {
 public:
  explicit TaskHandle(std::shared_ptr<core_detail::TaskState<T>> state)
      : state_(std::move(state)) {}
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&&) noexcept = default;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;

  // The task sees operation_aborted at its next cancellable wait.
  void abort() { state_->request_abort(); }

  bool is_finished() const { return state_->finished.load(); }

  asio::awaitable<Result<T, JoinError>> join() {
    auto state = state_;
    co_await wait_finished();
    co_return state->take();
  }

  // Waits for the task to end and leaves its outcome for a join.
  asio::awaitable<void> wait_finished() const {
    auto state = state_;
    auto enlist = [state](core_detail::WakerPtr w) {
      std::unique_lock lock(state->mutex);
      if (state->finished.load()) {
        lock.unlock();
        w->wake();
      } else {
        state->wakers.push(std::move(w));
      }
    };
    co_await core_detail::wait_for_wake(enlist);
  }

  Result<T, JoinError> join_blocking() {
    {
      std::unique_lock lock(state_->mutex);
      state_->cv.wait(lock, [&] { return state_->finished.load(); });
    }
    return state_->take();
  }

  std::weak_ptr<core_detail::TaskControl> control() const { return state_; }

  // What the task threw, once it has finished abnormally; null otherwise.
  std::exception_ptr exception() const {
    std::lock_guard lock(state_->mutex);
    return state_->exception;
  }

 private:
  std::shared_ptr<core_detail::TaskState<T>> state_;
};

// Starts `task` on `ex`; dropping the handle leaves the task running.
template <class T, class Executor>
TaskHandle<T> spawn_task(const Executor& ex, asio::awaitable<T> task) {
  auto state = std::make_shared<core_detail::TaskState<T>>(ex);
  auto runner = core_detail::run_task<T>(state, std::move(task));
  // The completion handler keeps the state, and so the signal, alive past the coroutine frame.
  asio::co_spawn(
      ex, std::move(runner),
      asio::bind_cancellation_slot(state->signal.slot(), [state](const std::exception_ptr&) {}));
  return TaskHandle<T>(std::move(state));
}

// Tasks that live and end together (a listener's connection handlers, say).
class TaskSet {
 public:
  explicit TaskSet(asio::any_io_executor ex) : executor_(std::move(ex)) {}
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;
  ~TaskSet() { abort_all(); }

  void spawn(asio::awaitable<void> task);
  void abort_all();
  // Waits for every task spawned so far to end, however it ends.
  asio::awaitable<void> join_all();
  std::size_t size() const;

 private:
  asio::any_io_executor executor_;
  mutable std::mutex mutex_;
  std::vector<TaskHandle<void>> tasks_;
};

}  // namespace tarvo
