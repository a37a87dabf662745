/*
 * Starts and stops the threads that run two asio contexts, a worker for coroutines and a pool for
 * blocking jobs. Shutdown cancels the live tasks, lets the worker drain and then winds down the
 * pool; a failed start and the destructor go through it too.
 */
#include "core/runtime.h"

#include "platform/thread_name.h"

#include <chrono>

namespace tarvo {

namespace {

// Cancelled tasks normally end within a few turns of the loop; this bounds a stuck one.
constexpr auto kShutdownGrace = std::chrono::seconds(2);

}  // namespace

Result<std::unique_ptr<Runtime>> Runtime::build(const char* thread_name,
                                                std::size_t blocking_threads) {
  std::unique_ptr<Runtime> rt(new Runtime());
  std::string name = thread_name;
  // Without these guards run() would find no work, return at once and end its thread.
  rt->worker_work_.emplace(rt->worker_context_.get_executor());
  rt->pool_work_.emplace(rt->pool_context_.get_executor());
  try {
    // std::thread has no timed join, so this promise gives shutdown() something to wait on with a
    // limit.
    std::promise<void> exited;
    rt->worker_exited_ = exited.get_future();
    rt->worker_ =
        std::thread([ctx = &rt->worker_context_, name, exited = std::move(exited)]() mutable {
          platform::set_current_thread_name(name.c_str());
          ctx->run();
          exited.set_value();
        });
    rt->worker_id_ = rt->worker_.get_id();
    for (std::size_t i = 0; i < blocking_threads; ++i) {
      rt->pool_.emplace_back([ctx = &rt->pool_context_, name] {
        platform::set_current_thread_name(name.c_str());
        ctx->run();
      });
    }
  } catch (const std::system_error& e) {
    rt->shutdown();
    return AppError::os(e.code());
  }
  return rt;
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  std::vector<std::weak_ptr<core_detail::TaskControl>> live;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    live.swap(live_);
  }
  for (auto& weak : live) {
    if (auto control = weak.lock()) control->request_abort();
  }
  worker_work_.reset();
  if (worker_.joinable()) {
    // The worker ends by itself once the cancelled tasks have unwound.
    if (worker_exited_.wait_for(kShutdownGrace) != std::future_status::ready) {
      worker_context_.stop();
    }
    worker_.join();
  }
  // The pool outlasts the worker, so unwinding tasks can still reach it. It is not stopped, only
  // released, so queued jobs still run.
  pool_work_.reset();
  for (auto& t : pool_) {
    if (t.joinable()) t.join();
  }
}

}  // namespace tarvo
