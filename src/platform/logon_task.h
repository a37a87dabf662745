#pragma once

#include "core/result.h"

#include <filesystem>
#include <memory>

namespace tarvo::platform {

// Starts the program at the user's logon: a Task Scheduler task on Windows, an XDG autostart
// entry on Linux. Every failure is an AppError with the system's text.

inline constexpr const char* kLogonTaskName = "Varsa Net Client Auto Start";
inline constexpr const char* kLogonTaskArguments = "hidden";

// A registered logon task.
class LogonTask {
 public:
  virtual ~LogonTask() = default;
  virtual Result<bool> enabled() = 0;
  virtual Status set_enabled(bool enabled) = 0;
  // The executable its one action starts, empty when not every loader of the system would start
  // the one it names; an error when it has not exactly one.
  virtual Result<std::filesystem::path> action_path() = 0;
};

// One connection to where logon tasks are kept.
class LogonTaskScheduler {
 public:
  virtual ~LogonTaskScheduler() = default;
  // The program's task, or null when there is none.
  virtual Result<std::unique_ptr<LogonTask>> find_task() = 0;
  // Registers an enabled task that starts `exe` with kLogonTaskArguments in the executable's
  // directory: a new one, or over the existing one when `replace` is set.
  virtual Status register_task(const std::filesystem::path& exe, bool replace) = 0;
};

Result<std::unique_ptr<LogonTaskScheduler>> connect_logon_task_scheduler();

}  // namespace tarvo::platform
