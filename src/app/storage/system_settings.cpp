/*
 * Reads and changes two Windows settings, the logon task and the network probing policy, through
 * the SystemAccess interface. apply_system_settings reads both, lets each apply step compare the
 * desired value with that reading, and reads again if a step reached the system. Each step adds
 * its own report entry, so a failure in the first does not keep the second from running. Desired
 * and read values share a type but not an encoding for login_start, so they must not be compared
 * directly.
 */
#include "app/storage/system_settings.h"

#include "platform/credential_store.h"
#include "platform/ncsi_policy.h"

namespace tarvo::storage {
namespace {

constexpr const char* kUnreadableSettings = "无法读取当前系统设置";

class RealSystemAccess final : public SystemAccess {
 public:
  CredentialBackend& credentials() override { return system_credential_backend(); }
  Result<std::unique_ptr<platform::LogonTaskScheduler>> connect_logon_tasks() override {
    return platform::connect_logon_task_scheduler();
  }
  Result<bool> read_ncsi_policy() override { return platform::read_ncsi_policy(); }
  Status run_elevated_ncsi_change(bool disable) override {
    return platform::run_elevated_ncsi_change(disable);
  }
};

std::uint8_t read_login_start(SystemAccess& system, const std::filesystem::path& exe) {
  auto scheduler = system.connect_logon_tasks();
  if (!scheduler) return kLoginStartUnreadable;
  auto task = (*scheduler)->find_task();
  if (!task) return kLoginStartUnreadable;
  // A missing task is a normal answer, off, and not a read failure.
  if (!*task) return kLoginStartOff;
  auto enabled = (*task)->enabled();
  if (!enabled) return kLoginStartUnreadable;
  auto path = (*task)->action_path();
  if (!path) return kLoginStartUnreadable;
  // An enabled task that starts another path counts as off, so asking for on later points it at
  // this program.
  return *enabled && *path == exe ? kLoginStartOn : kLoginStartOff;
}

// The task as the desired value wants it, from a fresh connection.
Status change_login_start(SystemAccess& system, const std::filesystem::path& exe, bool on) {
  auto scheduler = system.connect_logon_tasks();
  if (!scheduler) return std::move(scheduler).error();
  auto task = (*scheduler)->find_task();
  if (!task) return std::move(task).error();
  // Nothing to do when off is wanted and no task exists. Turning off an existing task disables it
  // and does not delete it.
  if (!*task) return on ? (*scheduler)->register_task(exe, false) : Status{};
  if (on) {
    auto path = (*task)->action_path();
    if (!path) return std::move(path).error();
    if (*path != exe) return (*scheduler)->register_task(exe, true);
  }
  auto enabled = (*task)->enabled();
  if (!enabled) return std::move(enabled).error();
  if (*enabled != on) return (*task)->set_enabled(on);
  return {};
}

// Returns whether the task store was contacted.
bool apply_login_start(SystemAccess& system, const std::filesystem::path& exe, std::uint8_t desired,
                       std::uint8_t state, SaveReport& report) {
  if (desired == kDesiredUnchanged) return false;
  // Without a known starting state nothing is attempted, and the item is reported as failed.
  if (state < kLoginStartOff) {
    report.push(kItemLoginStart, AppError::message(kUnreadableSettings));
    return false;
  }
  const bool on = desired == kDesiredOn;
  // Example: desired 1 with state 2 gives true against false, so the task is changed; desired 0
  // with state 2 gives false on both sides and nothing is contacted.
  if (on == (state >= kLoginStartOn)) return false;
  Status done = change_login_start(system, exe, on);
  if (!done)
    report.push(kItemLoginStart, std::move(done).error().context("无法设置登录时启动"));
  else
    report.push(kItemLoginStart);
  return true;
}

// The elevated change and its verifying read.
Status change_ncsi(SystemAccess& system, bool disable) {
  // A successful elevated run is not taken as proof; the policy must read back as the wanted
  // value.
  if (auto run = system.run_elevated_ncsi_change(disable); !run) return run;
  auto after = system.read_ncsi_policy();
  if (!after) return std::move(after).error().context("无法验证 Windows 联网探测策略");
  if (*after != disable) return AppError::message("Windows 联网探测策略未更新");
  return {};
}

// Returns whether the policy was read again.
bool apply_ncsi(SystemAccess& system, std::uint8_t desired, std::uint8_t state,
                SaveReport& report) {
  if (desired == kDesiredUnchanged) return false;
  if (state == kNcsiUnreadable) {
    report.push(kItemNcsi, AppError::message(kUnreadableSettings));
    return false;
  }
  // Here 0 and 1 mean the same in both encodings, so a direct comparison works; the 2 of either
  // side was handled above.
  if (state == desired) return false;
  const bool disable = desired == kNcsiDisabled;
  Status done;
  // If the policy already has the wanted value by now, no elevated run is started and the item
  // still counts as done.
  auto now = system.read_ncsi_policy();
  if (!now) done = std::move(now).error().context("无法读取 Windows 联网探测策略");
  // Someone else may have changed it meanwhile.
  else if (*now != disable)
    done = change_ncsi(system, disable);
  if (!done)
    report.push(kItemNcsi, std::move(done).error().context("无法保存 Windows 认证弹窗设置"));
  else
    report.push(kItemNcsi);
  return true;
}

}  // namespace

SystemAccess& system_access() {
  // Never deleted, so the reference stays valid for the detached storage thread even while static
  // objects are being destroyed.
  static auto* access = new RealSystemAccess;
  return *access;
}

SystemSettings read_system_settings(SystemAccess& system, const std::filesystem::path& exe) {
  SystemSettings s;
  s.login_start = read_login_start(system, exe);
  auto ncsi = system.read_ncsi_policy();
  s.ncsi_probe_disabled = !ncsi ? kNcsiUnreadable : *ncsi ? kNcsiDisabled : kNcsiProbing;
  return s;
}

SystemSettings apply_system_settings(SystemAccess& system, const std::filesystem::path& exe,
                                     SystemSettings desired, SaveReport& report) {
  const SystemSettings current = read_system_settings(system, exe);
  const bool task_contacted =
      apply_login_start(system, exe, desired.login_start, current.login_start, report);
  const bool policy_read_again =
      apply_ncsi(system, desired.ncsi_probe_disabled, current.ncsi_probe_disabled, report);
  // Also true after a failed attempt, so the caller gets the state the system is really in and not
  // the requested one.
  if (task_contacted || policy_read_again) return read_system_settings(system, exe);
  return current;
}

}  // namespace tarvo::storage
