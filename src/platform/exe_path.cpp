/*
 * Finds the program's path and directory on first use and keeps both for the life of the process,
 * which is aborted with a message when either cannot be determined.
 */
#include "platform/exe_path.h"

#include "platform/console.h"

#include <cstdlib>

namespace tarvo::platform {

const std::filesystem::path& current_exe_path() {
  // Concurrent first calls wait for this one computation.
  static const std::filesystem::path path = [] {
    auto p = query_exe_path();
    if (p.empty()) {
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
