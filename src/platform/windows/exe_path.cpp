#include "platform/exe_path.h"

#include "platform/console.h"

#include <cstdlib>
#include <string>
#include <windows.h>

namespace tarvo::platform {
namespace {

// The path as the system reports it for the running module: no links resolved, no short
// names expanded. The buffer grows until the whole path fits.
std::filesystem::path query_module_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 0x8000) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

const std::filesystem::path& current_exe_path() {
  static const std::filesystem::path path = [] {
    auto p = query_module_path();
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
