/*
 * Lets one holder per logon session have the lock, by creating a named mutex and keeping its
 * handle open. Moves pass the handle on and leave -1, which marks an object with nothing to close.
 * The system drops the name with its last handle, even after a crash.
 */
#include "platform/instance_lock.h"

#include <windows.h>

namespace tarvo::platform {

namespace {
HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(handle_of(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (handle_ != -1) ::CloseHandle(handle_of(handle_));
}

Result<std::optional<InstanceLock>> InstanceLock::try_acquire() {
  // A named mutex of the logon session; only its existence matters, never its ownership.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"io.dessa.tarvo");
  // Read at once: a successful create also reports here whether the name already existed.
  const DWORD err = ::GetLastError();
  if (!mutex) return AppError::os(static_cast<int>(err));
  if (err == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return std::optional<InstanceLock>();
  }
  return std::optional<InstanceLock>(InstanceLock(reinterpret_cast<std::intptr_t>(mutex)));
}

}  // namespace tarvo::platform
