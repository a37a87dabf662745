#include "platform/exe_path.h"

#include "platform/console.h"

#include <cstdlib>
#include <system_error>

namespace tarvo::platform {

const std::filesystem::path& current_exe_path() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) {
      console_println("Failed to get current executable path");
      std::abort();
    }
    return p;
  }();
  return path;
}

const std::filesystem::path& data_dir() {
  static const std::filesystem::path dir = [] {
    auto parent = current_exe_path().parent_path();
    if (parent.empty()) {
      console_println("Executable path has no parent directory");
      std::abort();
    }
    return parent;
  }();
  return dir;
}

}  // namespace tarvo::platform
