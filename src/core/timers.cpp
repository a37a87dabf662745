#include "core/timers.h"

namespace tarvo {

namespace {

// A tick this much after its deadline counts as missed.
constexpr auto kLateTick = std::chrono::milliseconds(5);

}  // namespace

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

Ticker::Ticker(asio::any_io_executor ex, Clock::duration period)
    : timer_(std::move(ex)), period_(period), deadline_(Clock::now() + period) {}

asio::awaitable<void> Ticker::tick() {
  timer_.expires_at(deadline_);
  co_await timer_.async_wait(asio::use_awaitable);
  auto now = Clock::now();
  deadline_ = now > deadline_ + kLateTick ? now + period_ : deadline_ + period_;
}

void Ticker::reset() { deadline_ = Clock::now() + period_; }

namespace core_detail {

asio::awaitable<std::optional<std::exception_ptr>> capture_outcome(asio::awaitable<void> op) {
  std::exception_ptr error;
  try {
    co_await std::move(op);
  } catch (...) {
    error = std::current_exception();
  }
  co_return error;
}

}  // namespace core_detail

asio::awaitable<bool> with_timeout(asio::awaitable<void> op,
                                   std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto captured = core_detail::capture_outcome(std::move(op));
  auto expiry = timer.async_wait(asio::use_awaitable);
  auto race = std::move(captured) || std::move(expiry);
  auto result = co_await std::move(race);
  if (result.index() != 0) co_return false;
  if (auto error = *std::get<0>(result)) std::rethrow_exception(error);
  co_return true;
}

}  // namespace tarvo
