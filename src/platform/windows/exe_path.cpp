#include "platform/exe_path.h"

#include <string>
#include <windows.h>

namespace tarvo::platform {

// The path as the system reports it for the running module: no links resolved, no short
// names expanded. The buffer grows until the whole path fits.
std::filesystem::path query_exe_path() {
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

}  // namespace tarvo::platform
