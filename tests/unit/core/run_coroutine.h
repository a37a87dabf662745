#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <utility>

namespace tarvo::test {

// Runs the coroutine made by `body` on `ctx` until the context has no more work; what it
// throws is thrown here.
template <class F>
void run_coroutine(asio::io_context& ctx, F body) {
  std::exception_ptr error;
  asio::co_spawn(ctx, std::move(body), [&error](std::exception_ptr e) { error = e; });
  ctx.run();
  ctx.restart();
  if (error) std::rethrow_exception(error);
}

}  // namespace tarvo::test
