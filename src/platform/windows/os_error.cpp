#include "platform/os_error.h"

#include "platform/windows/wide.h"

#include <cwctype>
#include <iterator>
#include <string>
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <windows.h>

namespace tarvo::platform {

std::string os_error_message(int code) {
  wchar_t buf[2048];
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buf, static_cast<DWORD>(std::size(buf)), nullptr);
  if (n == 0) {
    const DWORD why = GetLastError();
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(why) + ")";
  }
  // The system's texts end with CR LF; the sentence and its period stay as they are.
  std::wstring_view text(buf, n);
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  return windows::to_utf8(text);
}

// A busy pipe is the Windows counterpart of a full listen queue: try again shortly.
IoKind io_kind_of_os_error(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return IoKind::NotFound;
    case ERROR_ACCESS_DENIED: return IoKind::PermissionDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return IoKind::AlreadyExists;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return IoKind::BrokenPipe;
    case ERROR_PIPE_BUSY:
    case WSAEWOULDBLOCK: return IoKind::WouldBlock;
    case WAIT_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
    case WSAETIMEDOUT: return IoKind::TimedOut;
    case WSAECONNREFUSED: return IoKind::ConnectionRefused;
    case WSAECONNRESET: return IoKind::ConnectionReset;
    default: return IoKind::Other;
  }
}

int last_os_error() { return static_cast<int>(GetLastError()); }

}  // namespace tarvo::platform
