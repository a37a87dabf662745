/*
 * Starts a child process with its standard output tied to an anonymous pipe, reads until the pipe
 * closes, then waits for the exit code.
 */
#include "child_process.h"

#include "platform/exe_path.h"

#include <stdexcept>
#include <string>
#include <windows.h>

namespace tarvo::platform::test {

ChildRun run_exe(const std::wstring& exe, const std::wstring& arguments,
                 const ChildOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
  // The security attributes made both ends inheritable; the child needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = options.without_output ? nullptr : write_end;
  startup.hStdError = nullptr;

  // Kept in a modifiable string because CreateProcessW may write to its command line buffer.
  std::wstring command_line = L"\"" + exe + L"\" " + arguments;
  const DWORD flags = options.without_output ? DETACHED_PROCESS : 0;

  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      nullptr, &startup, &process)) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
  }
  // The parent's copy must go before reading: while any write handle is open, ReadFile would not
  // report the end of the pipe and the loop would hang.
  CloseHandle(write_end);

  ChildRun run;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) run.output.append(buf, n);
  CloseHandle(read_end);

  // Waiting comes after draining, since a child that fills the pipe blocks until someone reads.
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

ChildRun run_self(const std::wstring& arguments, const ChildOptions& options) {
  return run_exe(current_exe_path().wstring(), arguments, options);
}

}  // namespace tarvo::platform::test
