#include "platform/exe_path.h"

#include <system_error>

namespace tarvo::platform {

// Links resolved: after the executable has been renamed the new name shows, which is why the
// path is computed once, first thing in main.
std::filesystem::path query_exe_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace tarvo::platform
