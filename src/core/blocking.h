#pragma once

// Blocking jobs awaited from coroutines.

#include "core/oneshot.h"
#include "core/result.h"
#include "core/runtime.h"
#include "core/task.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarvo {

// Runs `f` on the blocking pool and resumes the caller on its own executor. A cancelled caller
// stops waiting but the job still runs to its end; what the job owns is released when it ends.
template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<Result<R, JoinError>> run_blocking(asio::io_context::executor_type pool, F f) {
  auto [tx, rx] = make_oneshot<Result<R, JoinError>>();
  asio::post(pool, [f = std::move(f), tx = std::move(tx)]() mutable {
    std::optional<Result<R, JoinError>> outcome;
    {
      // The job is destroyed before its outcome is reported, so a guard it owns is free by then.
      F job = std::move(f);
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          outcome.emplace();
        } else {
          outcome.emplace(job());
        }
      } catch (...) {
        outcome.emplace(JoinError::panicked(std::current_exception()));
      }
    }
    tx.send(std::move(*outcome));
  });
  std::optional<Result<R, JoinError>> outcome = co_await rx.get();
  if (!outcome) co_return JoinError::cancellation();
  co_return std::move(*outcome);
}

template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<Result<R, JoinError>> run_blocking(Runtime& runtime, F f) {
  return run_blocking(runtime.blocking_executor(), std::move(f));
}

}  // namespace tarvo
