#pragma once

#include "core/app_error.h"

#include <string>

namespace tarvo::platform {

// The operating system's own message for an error code (errno on Linux, Win32 on Windows).
std::string os_error_message(int code);
IoKind io_kind_of_os_error(int code);
// The calling thread's last error code (errno, or GetLastError()).
int last_os_error();

}  // namespace tarvo::platform
