/*
 * Wraps one registered Task Scheduler task, to read or switch its enabled state and to find the
 * program it runs. Each request goes to the task's COM interface and nothing is cached here.
 * Finding the program descends from definition to action list to the single action, and stops at
 * the first error.
 */
#include "platform/windows/scheduled_task.h"

#include "platform/windows/com_call.h"

#include <utility>

namespace tarvo::platform::windows {

ScheduledTask::ScheduledTask(Com<IRegisteredTask> task) : task_(std::move(task)) {}

Result<bool> ScheduledTask::enabled() {
  VARIANT_BOOL on = VARIANT_FALSE;
  if (auto c = check(task_->get_Enabled(&on)); !c) return std::move(c).error();
  // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE.
  return on != VARIANT_FALSE;
}

Status ScheduledTask::set_enabled(bool on) {
  return check(task_->put_Enabled(on ? VARIANT_TRUE : VARIANT_FALSE));
}

Result<std::filesystem::path> ScheduledTask::action_path() {
  Com<ITaskDefinition> definition;
  if (auto c = checked(task_->get_Definition(definition.out()), definition); !c)
    return std::move(c).error();
  Com<IActionCollection> actions;
  if (auto c = checked(definition->get_Actions(actions.out()), actions); !c)
    return std::move(c).error();
  LONG count = 0;
  if (auto c = check(actions->get_Count(&count)); !c) return std::move(c).error();
  // With none or several actions there is no single path to report.
  if (count != 1) return invalid_argument("登录启动任务必须有且只有一个可执行操作");
  Com<IAction> action;
  // Task Scheduler collections count from 1.
  if (auto c = checked(actions->get_Item(1, action.out()), action); !c) return std::move(c).error();
  Com<IExecAction> exec;
  // Only actions that run a program offer this interface; another kind, such as one that sends an
  // e-mail, ends in an error here.
  if (auto c = checked(
          action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(exec.out())), exec);
      !c)
    return std::move(c).error();
  Bstr path;
  if (auto c = checked(exec->get_Path(path.out()), path); !c) return std::move(c).error();
  return std::filesystem::path(path.text());
}

}  // namespace tarvo::platform::windows
