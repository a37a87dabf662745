#include "platform/windows/com_error.h"

#include "platform/os_error.h"
#include "platform/windows/wide.h"

#include <oleauto.h>

#include <cstdio>

namespace tarvo::platform::windows {

HRESULT last_error_hresult() {
  const DWORD error = GetLastError();
  if (static_cast<LONG>(error) <= 0) return static_cast<HRESULT>(error);
  return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

AppError hresult_error(HRESULT hr) {
  std::string text;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
      text = to_utf8(std::wstring_view(description, SysStringLen(description)));
      SysFreeString(description);
    }
    info->Release();
  }
  // Win32 codes wrapped in an HRESULT have the system's own text.
  if (text.empty() && (static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u)
    text = os_error_message(static_cast<int>(hr & 0xFFFF));
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  // Other facilities (the Task Scheduler's own codes) have no system text to look up.
  if (text.empty())
    return AppError::source(std::string("HRESULT ") + code, {}, IoKind::Other,
                            static_cast<int>(hr));
  return AppError::source(text + " (HRESULT " + code + ")", {}, IoKind::Other,
                          static_cast<int>(hr));
}

}  // namespace tarvo::platform::windows
