#pragma once

#include <fstream>
#include <string>

namespace tarvo::test_support {

// The process's resident memory in KiB, as the system counts it; -1 when it cannot say.
inline long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

// A sanitizer's allocator keeps freed blocks (AddressSanitizer's quarantine, the heap of
// ThreadSanitizer or MemorySanitizer), where resident memory tells nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TARVO_SANITIZER_HEAP 1
#endif
#endif
#ifdef TARVO_SANITIZER_HEAP
inline constexpr bool kResidentMemoryTells = false;
#undef TARVO_SANITIZER_HEAP
#else
inline constexpr bool kResidentMemoryTells = true;
#endif

}  // namespace tarvo::test_support
