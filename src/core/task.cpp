/*
 * Turns a failed task's exception into readable text and manages a group of spawned tasks. The
 * group's handles sit in a vector under a mutex, and finished ones are pruned on spawn and after a
 * join.
 */
#include "core/task.h"

#include <algorithm>

namespace tarvo {

JoinError JoinError::panicked(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::exception& ex) {
    return {false, std::string("task panicked: ") + ex.what()};
  } catch (...) {
    return {false, "task panicked"};
  }
}

AppError join_error_with_context(const JoinError& error, std::string message) {
  return AppError::source(error.text).context(std::move(message));
}

void TaskSet::spawn(asio::awaitable<void> task) {
  auto handle = spawn_task(executor_, std::move(task));
  std::lock_guard lock(mutex_);
  std::erase_if(tasks_, [](const TaskHandle<void>& t) { return t.is_finished(); });
  tasks_.push_back(std::move(handle));
}

void TaskSet::abort_all() {
  std::lock_guard lock(mutex_);
  for (auto& t : tasks_) t.abort();
}

// Each pass awaits one unfinished task with the mutex released, then scans again, so tasks spawned
// during the wait are waited for too.
asio::awaitable<void> TaskSet::join_all() {
  for (;;) {
    std::optional<asio::awaitable<void>> next;
    {
      std::lock_guard lock(mutex_);
      for (auto& t : tasks_) {
        if (!t.is_finished()) {
          next.emplace(t.wait_finished());
          break;
        }
      }
    }
    if (!next) break;
    co_await std::move(*next);
  }
  std::lock_guard lock(mutex_);
  std::erase_if(tasks_, [](const TaskHandle<void>& t) { return t.is_finished(); });
}

std::size_t TaskSet::size() const {
  std::lock_guard lock(mutex_);
  // Finished tasks can linger in the vector until the next pruning, so they are left out of the
  // count.
  return static_cast<std::size_t>(std::count_if(
      tasks_.begin(), tasks_.end(), [](const TaskHandle<void>& t) { return !t.is_finished(); }));
}

}  // namespace tarvo
