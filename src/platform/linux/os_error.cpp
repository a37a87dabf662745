/*
 * Translates errno values into message text and into the error kinds shared across platforms.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace tarvo::platform {

std::string os_error_message(int code) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return msg ? std::string(msg) : std::string("Unknown error");
}

IoKind io_kind_of_os_error(int code) {
  switch (code) {
    case ENOENT: return IoKind::NotFound;
    case EACCES:
    case EPERM: return IoKind::PermissionDenied;
    case ECONNREFUSED: return IoKind::ConnectionRefused;
    case ECONNRESET: return IoKind::ConnectionReset;
    case EPIPE: return IoKind::BrokenPipe;
    case EEXIST: return IoKind::AlreadyExists;
    // EWOULDBLOCK has the same value on Linux, so this case covers both.
    case EAGAIN: return IoKind::WouldBlock;
    case ETIMEDOUT: return IoKind::TimedOut;
    default: return IoKind::Other;
  }
}

// Call it right after the failure, on the same thread: errno is per thread and later library calls
// may overwrite it.
int last_os_error() { return errno; }

}  // namespace tarvo::platform
