#include "platform/file_busy.h"

#include <windows.h>

namespace tarvo::platform {

// A file still open without delete sharing, or a program image in use, refuses the delete.
bool is_file_busy(const AppError& error) {
  return error.io_kind() == IoKind::PermissionDenied || error.os_code() == ERROR_SHARING_VIOLATION;
}

}  // namespace tarvo::platform
