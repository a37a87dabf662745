/*
 * Launches an executable without arguments and does not wait for it; closing both returned handles
 * leaves the new process running.
 */
#include "platform/process_start.h"

#include <windows.h>

#include <string>

namespace tarvo::platform {

Status start_process(const std::filesystem::path& exe) {
  // The quotes keep a path with spaces together as one argument. CreateProcessW may modify this
  // buffer, so it must be writable.
  std::wstring command_line = L"\"" + exe.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
    return AppError::os(static_cast<int>(::GetLastError()));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

}  // namespace tarvo::platform
