#include "platform/thread_name.h"

#include "platform/windows/wide.h"

#include <windows.h>

namespace tarvo::platform {
namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Windows before 10 1607 has no thread descriptions, so the call is looked up at run time.
SetThreadDescriptionFn set_thread_description() {
  static const auto fn = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return SetThreadDescriptionFn{};
    return reinterpret_cast<SetThreadDescriptionFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  }();
  return fn;
}

}  // namespace

void set_current_thread_name(const char* name) {
  if (auto fn = set_thread_description()) fn(GetCurrentThread(), windows::to_wide(name).c_str());
}

}  // namespace tarvo::platform
