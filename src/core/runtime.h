#pragma once

// The network runtime: one worker thread running the coroutines and a pool of threads for
// blocking jobs, all carrying the same name.

#include "core/result.h"
#include "core/task.h"

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cassert>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvo {

class Runtime {
 public:
  using Executor = asio::io_context::executor_type;

  static Result<std::unique_ptr<Runtime>> build(const char* thread_name = "tarvo-network",
                                                std::size_t blocking_threads = 4);

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  Executor executor() { return worker_context_.get_executor(); }
  Executor blocking_executor() { return pool_context_.get_executor(); }
  bool in_runtime_thread() const { return std::this_thread::get_id() == worker_id_; }

  // After shutdown a spawned task ends at once as cancelled.
  template <class T>
  TaskHandle<T> spawn(asio::awaitable<T> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return cancelled_handle<T>();
    auto handle = spawn_task(executor(), std::move(task));
    std::erase_if(live_, [](const auto& c) { return c.expired(); });
    live_.push_back(handle.control());
    return handle;
  }

  // Runs `task` on the worker and waits for it; call from any other thread. What the task
  // threw is thrown here; a task cancelled by shutdown throws operation_aborted.
  template <class T>
  T block_on(asio::awaitable<T> task) {
    assert(!in_runtime_thread());
    TaskHandle<T> handle = spawn(std::move(task));
    Result<T, JoinError> r = handle.join_blocking();
    if (!r) {
      if (auto e = handle.exception()) std::rethrow_exception(e);
      throw std::system_error(asio::error::operation_aborted);
    }
    if constexpr (!std::is_void_v<T>) return std::move(r).value();
  }

  // Refuses new tasks, cancels the running ones, lets blocking jobs end and joins every thread.
  void shutdown();

 private:
  Runtime() = default;

  template <class T>
  static TaskHandle<T> cancelled_handle() {
    auto state = std::make_shared<core_detail::TaskState<T>>(asio::any_io_executor());
    state->finish(JoinError::cancellation(), nullptr);
    return TaskHandle<T>(std::move(state));
  }

  asio::io_context worker_context_{1};
  asio::io_context pool_context_;
  std::optional<asio::executor_work_guard<Executor>> worker_work_;
  std::optional<asio::executor_work_guard<Executor>> pool_work_;
  std::thread worker_;
  std::future<void> worker_exited_;
  std::thread::id worker_id_;
  std::vector<std::thread> pool_;

  std::mutex mutex_;
  bool stopping_ = false;
  // What shutdown cancels; entries of finished tasks are dropped as new ones come.
  std::vector<std::weak_ptr<core_detail::TaskControl>> live_;
};

}  // namespace tarvo
