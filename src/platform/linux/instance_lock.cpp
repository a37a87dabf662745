/*
 * Admits one holder at a time through a non-blocking flock on a file in the runtime directory.
 * try_acquire gives the lock, an empty optional when someone else has it, or an error. The object
 * owns the descriptor, minus one once moved from; closing it releases the lock, while the file
 * stays for the next run.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/instance_pipe.h"
#include "platform/linux/runtime_dir.h"

namespace tarvo::platform {

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<std::optional<InstanceLock>> InstanceLock::try_acquire() {
  auto dir = linux_detail::instance_runtime_dir();
  if (!dir) return std::move(dir).error();
  const auto path = *dir / (std::string(kInstanceChannelName) + ".lock");
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return AppError::os(errno);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, as close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::optional<InstanceLock>();
    return AppError::os(err);
  }
  return std::optional<InstanceLock>(InstanceLock(fd));
}

}  // namespace tarvo::platform
