#pragma once

#include "app/storage/credentials.h"
#include "app/storage/save_report.h"
#include "platform/logon_task.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace tarvo::storage {

// ncsi_probe_disabled as read: 0 probing, 1 disabled, 2 unreadable; as desired: 0 allow,
// 1 disable, 2 leave. login_start as read: 1 unreadable, 2 off, 3 on; as desired: 0 off,
// 1 on, 2 leave.
struct SystemSettings {
  std::uint8_t ncsi_probe_disabled = 2;
  std::uint8_t login_start = 1;

  bool operator==(const SystemSettings&) const = default;
};

inline constexpr std::uint8_t kNcsiProbing = 0;
inline constexpr std::uint8_t kNcsiDisabled = 1;
inline constexpr std::uint8_t kNcsiUnreadable = 2;
inline constexpr std::uint8_t kLoginStartUnreadable = 1;
inline constexpr std::uint8_t kLoginStartOff = 2;
inline constexpr std::uint8_t kLoginStartOn = 3;
inline constexpr std::uint8_t kDesiredOff = 0;
inline constexpr std::uint8_t kDesiredOn = 1;
inline constexpr std::uint8_t kDesiredUnchanged = 2;

// Everything the storage thread touches outside its own files; the system's, or stand-ins.
class SystemAccess {
 public:
  virtual ~SystemAccess() = default;
  virtual CredentialBackend& credentials() = 0;
  virtual Result<std::unique_ptr<platform::LogonTaskScheduler>> connect_logon_tasks() = 0;
  virtual Result<bool> read_ncsi_policy() = 0;
  virtual Status run_elevated_ncsi_change(bool disable) = 0;
};

SystemAccess& system_access();

// Reads the logon task, then the policy; a part that cannot be read has its unreadable value.
SystemSettings read_system_settings(SystemAccess& system, const std::filesystem::path& exe);

// Applies the desired values (login_start, then ncsi_probe_disabled), adding one entry per
// item that was attempted, and returns what the system holds afterwards.
SystemSettings apply_system_settings(SystemAccess& system, const std::filesystem::path& exe,
                                     SystemSettings desired, SaveReport& report);

}  // namespace tarvo::storage
