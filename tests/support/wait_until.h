#pragma once

// Polls a condition that another process or thread makes true.

#include <chrono>
#include <functional>
#include <thread>

namespace tarvo::test_support {

// True once `ready` is, checked every `pause`; false when `limit` passes first.
inline bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace tarvo::test_support
