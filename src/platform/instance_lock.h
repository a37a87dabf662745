#pragma once

#include <cstdint>
#include <optional>

#include "core/result.h"

namespace tarvo::platform {

// The per-user single-instance lock. Whoever holds it is the running instance; it is never
// inherited by child processes and is released when the object goes.
class InstanceLock {
 public:
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Takes the lock without waiting; nothing when another process holds it.
  static Result<std::optional<InstanceLock>> try_acquire();

 private:
  explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}

  // A descriptor on Linux, a HANDLE on Windows; -1 when released.
  std::intptr_t handle_ = -1;
};

}  // namespace tarvo::platform
