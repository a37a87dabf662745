/*
 * Reads a machine-wide policy value straight from the registry, and changes it by running reg.exe
 * with administrator rights. A change finds reg.exe, starts it hidden through the shell's "runas"
 * verb, waits a limited time and turns its exit code into a status. Reading and changing share no
 * state, so a caller learns the resulting value by reading again.
 */
#include "platform/ncsi_policy.h"

#include "platform/windows/com_error.h"
#include "platform/windows/wide.h"

#include <objbase.h>
#include <shellapi.h>

#include <vector>

namespace tarvo::platform {
namespace {

constexpr DWORD kWaitMillis = 15000;

Result<std::wstring> reg_exe_path() {
  // With no buffer the call returns the size including the terminating null, and on success the
  // second call returns the length without it. For C:\Windows\System32 that is 20 and then 19, so
  // a result of 20 or more means the path did not fit.
  const UINT size = GetSystemDirectoryW(nullptr, 0);
  if (size == 0) return AppError::os(static_cast<int>(GetLastError()));
  std::vector<wchar_t> buf(size);
  const UINT n = GetSystemDirectoryW(buf.data(), size);
  if (n == 0) return AppError::os(static_cast<int>(GetLastError()));
  if (n >= size) return AppError::message("系统目录路径超出缓冲区大小");
  return std::wstring(buf.data(), n) + L"\\reg.exe";
}

// Waits for reg.exe and checks how it ended.
Status finish(HANDLE process) {
  const DWORD waited = WaitForSingleObject(process, kWaitMillis);
  if (waited == WAIT_FAILED)
    return AppError::os(static_cast<int>(GetLastError())).context("无法等待注册表操作完成");
  // reg.exe is left to finish by itself; the state read back shows what it achieved.
  if (waited == WAIT_TIMEOUT)
    return AppError::message("等待注册表操作超时，策略的最终状态请以系统为准");
  if (waited != WAIT_OBJECT_0) return AppError::message("注册表操作未正常结束");
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code))
    return windows::hresult_error(windows::last_error_hresult()).context("无法读取注册表操作结果");
  if (code != 0)
    return AppError::message("注册表操作失败（reg.exe 退出码 " + std::to_string(code) + "）");
  return {};
}

}  // namespace

Result<bool> read_ncsi_policy() {
  const std::wstring key = windows::to_wide(kNcsiPolicyKey);
  const std::wstring value = windows::to_wide(kNcsiPolicyValue);
  DWORD data = 0;
  DWORD size = sizeof data;
  // The flags select the 64-bit registry view even in a 32-bit process, and make a value that is
  // not a DWORD an error.
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str(),
                   RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &data, &size);
  // A missing key or value means the policy is not set, which is an answer and not a failure.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return AppError::os(static_cast<int>(status));
  return data != 0;
}

Status run_elevated_ncsi_change(bool disable) {
  auto reg = reg_exe_path();
  if (!reg) return std::move(reg).error().context("无法定位系统 reg.exe");
  const std::wstring parameters = windows::to_wide(ncsi_reg_parameters(disable));

  // The shell may use COM components that need a single-threaded apartment. On a thread already in
  // the multithreaded one this fails, and the change is not attempted.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(init)) return windows::hresult_error(init).context("无法初始化 Windows Shell");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The process handle is requested because finish() waits on it. NOASYNC completes the launch
  // before the call returns, as COM is shut down right after.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = reg->c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info)) {
    // Read before CoUninitialize, which could overwrite the thread's last error.
    const HRESULT hr = windows::last_error_hresult();
    CoUninitialize();
    // The low half, 0x4C7, is Win32 error 1223: the user declined the elevation prompt.
    if (static_cast<std::uint32_t>(hr) == 0x800704C7u) return AppError::message("已取消管理员授权");
    return windows::hresult_error(hr).context("无法启动管理员注册表操作");
  }
  if (!info.hProcess || info.hProcess == INVALID_HANDLE_VALUE) {
    CoUninitialize();
    return AppError::message("Windows 未返回注册表操作的进程句柄");
  }
  CoUninitialize();
  Status done = finish(info.hProcess);
  // Closing the handle does not end the process, so after a timeout reg.exe keeps running.
  CloseHandle(info.hProcess);
  return done;
}

}  // namespace tarvo::platform
