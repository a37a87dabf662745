#pragma once

// The program's task as the Task Scheduler holds it.

#include "platform/logon_task.h"
#include "platform/windows/com_ptr.h"

#include <winsock2.h>
#include <windows.h>
#include <taskschd.h>

namespace tarvo::platform::windows {

class ScheduledTask final : public LogonTask {
 public:
  explicit ScheduledTask(Com<IRegisteredTask> task);

  Result<bool> enabled() override;
  Status set_enabled(bool on) override;
  Result<std::filesystem::path> action_path() override;

 private:
  Com<IRegisteredTask> task_;
};

}  // namespace tarvo::platform::windows
