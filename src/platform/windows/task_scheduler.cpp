/*
 * Finds and registers the program's logon task through COM calls on the Task Scheduler. A lookup
 * hands back the stored task wrapped in a ScheduledTask. Registration fills in a new definition in
 * memory step by step, and only the last call submits it, so a failure on the way leaves the
 * stored task as it was. Both go through the root folder under the same kLogonTaskName, which is
 * how one finds what the other stored.
 */
#include "platform/windows/task_scheduler.h"

#include "platform/windows/com_call.h"
#include "platform/windows/logon_trigger.h"
#include "platform/windows/scheduled_task.h"
#include "platform/windows/wide.h"

#include <objbase.h>

#include <string>
#include <utility>

namespace tarvo::platform::windows {
namespace {

// HRESULT forms of the Win32 errors 2 and 3; find_task takes either to mean that there is no such
// task.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);

Bstr to_bstr(std::string_view text) { return Bstr(to_wide(text)); }
Bstr path_bstr(const std::filesystem::path& path) { return Bstr(path.wstring()); }

// `C:\app\x.exe` passes; `C:x.exe` has no root directory and `\x.exe` no root name, so both are
// refused, as they depend on the current directory or drive.
bool is_absolute_windows_path(const std::filesystem::path& p) {
  return p.has_root_name() && p.has_root_directory();
}

}  // namespace

TaskScheduler::TaskScheduler(Com<ITaskService> service, Com<ITaskFolder> root, bool uninitialize)
    : service_(std::move(service)), root_(std::move(root)), uninitialize_(uninitialize) {}

TaskScheduler::~TaskScheduler() {
  // Both interfaces must be released before CoUninitialize; left to the members' own destructors,
  // they would go only after this body, with COM already ended.
  root_ = Com<ITaskFolder>();
  service_ = Com<ITaskService>();
  if (uninitialize_) CoUninitialize();
}

Result<std::unique_ptr<LogonTask>> TaskScheduler::find_task() {
  Com<IRegisteredTask> task;
  const Bstr name = to_bstr(kLogonTaskName);
  const HRESULT hr = root_->GetTask(name.get(), task.out());
  // An absent task is a success holding null, so callers must test the pointer as well as the
  // result.
  if (hr == kFileNotFound || hr == kPathNotFound) return std::unique_ptr<LogonTask>();
  if (auto c = checked(hr, task); !c) return std::move(c).error();
  return std::unique_ptr<LogonTask>(new ScheduledTask(std::move(task)));
}

Status TaskScheduler::register_task(const std::filesystem::path& exe, bool replace) {
  if (!is_absolute_windows_path(exe)) return invalid_argument("登录启动程序必须使用绝对路径");
  Bstr domain, user;
  if (auto c = check(service_->get_ConnectedDomain(domain.out())); !c) return c;
  if (auto c = check(service_->get_ConnectedUser(user.out())); !c) return c;
  // Domain `PC` and user `ann` give `PC\ann`; without a domain the user name stands alone. The
  // principal, the trigger and the registration all use this id.
  const std::wstring user_id =
      domain.text().empty() ? user.text() : domain.text() + L"\\" + user.text();
  const Bstr uid(user_id);

  Com<ITaskDefinition> def;
  if (auto c = checked(service_->NewTask(0, def.out()), def); !c) return c;

  Com<IPrincipal> principal;
  if (auto c = checked(def->get_Principal(principal.out()), principal); !c) return c;
  if (auto c = check(principal->put_UserId(uid.get())); !c) return c;
  // The task runs only in the user's own logged-on session, so no password has to be stored.
  if (auto c = check(principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN)); !c) return c;
  if (auto c = check(principal->put_RunLevel(TASK_RUNLEVEL_LUA)); !c) return c;

  Com<ITaskSettings> settings;
  if (auto c = checked(def->get_Settings(settings.out()), settings); !c) return c;
  if (auto c = check(settings->put_Enabled(VARIANT_TRUE)); !c) return c;
  // By default the scheduler neither starts a task on battery power nor lets it go on when the
  // power is unplugged.
  if (auto c = check(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)); !c) return c;
  if (auto c = check(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)); !c) return c;
  // A zero ISO 8601 duration means no limit; the default would stop the program after three days.
  const Bstr no_limit = to_bstr("PT0S");
  if (auto c = check(settings->put_ExecutionTimeLimit(no_limit.get())); !c) return c;

  Com<ITriggerCollection> triggers;
  if (auto c = checked(def->get_Triggers(triggers.out()), triggers); !c) return c;
  Com<ITrigger> trigger;
  if (auto c = checked(triggers->Create(TASK_TRIGGER_LOGON, trigger.out()), trigger); !c) return c;
  Com<ILogonTrigger> logon;
  if (auto c = checked(
          trigger->QueryInterface(kIidLogonTrigger, reinterpret_cast<void**>(logon.out())), logon);
      !c)
    return c;
  // Without a user id the trigger would fire when any user logs on.
  if (auto c = check(logon->put_UserId(uid.get())); !c) return c;

  Com<IActionCollection> actions;
  if (auto c = checked(def->get_Actions(actions.out()), actions); !c) return c;
  Com<IAction> action;
  if (auto c = checked(actions->Create(TASK_ACTION_EXEC, action.out()), action); !c) return c;
  Com<IExecAction> exec;
  if (auto c = checked(
          action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(exec.out())), exec);
      !c)
    return c;
  const Bstr path = path_bstr(exe);
  if (auto c = check(exec->put_Path(path.get())); !c) return c;
  const Bstr args = to_bstr(kLogonTaskArguments);
  if (auto c = check(exec->put_Arguments(args.get())); !c) return c;
  if (exe.has_parent_path()) {
    const Bstr dir = path_bstr(exe.parent_path());
    if (auto c = check(exec->put_WorkingDirectory(dir.get())); !c) return c;
  }

  VARIANT user_variant;
  VariantInit(&user_variant);
  user_variant.vt = VT_BSTR;
  // The variant only borrows the string from `uid`, so it must not be passed to VariantClear,
  // which would free it.
  user_variant.bstrVal = uid.get();
  VARIANT empty;
  VariantInit(&empty);
  const Bstr name = to_bstr(kLogonTaskName);
  Com<IRegisteredTask> registered;
  // Without `replace`, registration fails if a task of this name already exists.
  return check(root_->RegisterTaskDefinition(
      name.get(), def.get(), replace ? TASK_CREATE_OR_UPDATE : TASK_CREATE, user_variant, empty,
      TASK_LOGON_INTERACTIVE_TOKEN, empty, registered.out()));
}

}  // namespace tarvo::platform::windows
