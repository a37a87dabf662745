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

// AddressSanitizer keeps freed blocks in its quarantine, where resident memory tells nothing.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentMemoryTells = false;
#else
inline constexpr bool kResidentMemoryTells = true;
#endif

}  // namespace tarvo::test_support
