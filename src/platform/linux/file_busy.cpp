/*
 * Counts a permission error or EBUSY as a busy file.
 */
#include "platform/file_busy.h"

#include <cerrno>

namespace tarvo::platform {

bool is_file_busy(const AppError& error) {
  return error.io_kind() == IoKind::PermissionDenied || error.os_code() == EBUSY;
}

}  // namespace tarvo::platform
