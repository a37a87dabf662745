#include "platform/linux/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarvo::platform::linux_detail {

Status release_resident_pages(const void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t end = (begin + size) / page * page;
  if (end <= first) return {};
  // A clean page of a private file mapping is dropped, and faulted in again from the file.
  if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0) {
    return AppError::os(errno);
  }
  return {};
}

}  // namespace tarvo::platform::linux_detail
