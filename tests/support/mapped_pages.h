#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo::test_support {

// How many of the pages that `[data, data + size)` touches are mapped into this process now,
// from the kernel's own page table; SIZE_MAX when it cannot tell. A released page of a file
// mapping stays in the page cache but leaves the process.
inline std::size_t mapped_pages(const void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) / page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) / page;
  std::vector<std::uint64_t> entries(end - begin);
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SIZE_MAX;
  const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
  const bool read = ::pread(fd, entries.data(), static_cast<std::size_t>(bytes),
                            static_cast<off_t>(begin * sizeof(std::uint64_t))) == bytes;
  ::close(fd);
  if (!read) return SIZE_MAX;
  std::size_t present = 0;
  for (const std::uint64_t entry : entries) present += (entry >> 63) != 0 ? 1 : 0;
  return present;
}

}  // namespace tarvo::test_support
