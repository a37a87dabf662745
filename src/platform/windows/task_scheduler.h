#pragma once

// The program's logon task as the Task Scheduler keeps it, through one connection.

#include "platform/logon_task.h"
#include "platform/windows/com_ptr.h"

#include <winsock2.h>
#include <windows.h>
#include <taskschd.h>

namespace tarvo::platform::windows {

class TaskScheduler final : public LogonTaskScheduler {
 public:
  // Over a connected service and its root folder; with `uninitialize` COM ends on this thread
  // once both are released.
  TaskScheduler(Com<ITaskService> service, Com<ITaskFolder> root, bool uninitialize);
  ~TaskScheduler() override;

  Result<std::unique_ptr<LogonTask>> find_task() override;
  Status register_task(const std::filesystem::path& exe, bool replace) override;

 private:
  Com<ITaskService> service_;
  Com<ITaskFolder> root_;
  bool uninitialize_;
};

}  // namespace tarvo::platform::windows
