#include "platform/linux/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarvo::platform::linux_detail {

Status release_resident_pages(const void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::size_t head = (page - begin % page) % page;
  const std::size_t tail = (begin + size) % page;
  if (size < head + tail + page) return {};
  // A clean page of a private file mapping is dropped, and faulted in again from the file.
  char* first = const_cast<char*>(static_cast<const char*>(data)) + head;
  if (::madvise(first, size - head - tail, MADV_DONTNEED) != 0) return AppError::os(errno);
  return {};
}

}  // namespace tarvo::platform::linux_detail
