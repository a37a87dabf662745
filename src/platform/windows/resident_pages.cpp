#include "platform/resident_pages.h"

#include <winsock2.h>
#include <windows.h>

namespace tarvo::platform {

Status release_resident_pages(const void* data, std::size_t size) {
  if (size == 0) return {};
  // Unlocking pages that were never locked takes them out of the working set; the call then
  // reports ERROR_NOT_LOCKED, which is the expected answer here.
  if (VirtualUnlock(const_cast<void*>(data), size)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_LOCKED) return {};
  return AppError::os(static_cast<int>(error));
}

}  // namespace tarvo::platform
