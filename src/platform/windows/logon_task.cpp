#include "platform/logon_task.h"

#include "platform/windows/com_error.h"
#include "platform/windows/com_ptr.h"
#include "platform/windows/wide.h"

#include <objbase.h>
#include <oleauto.h>
#include <taskschd.h>

#include <utility>

// mingw-w64's taskschd.h lacks the logon trigger; its layout follows ITrigger's methods.
MIDL_INTERFACE("72DADE38-FAE4-4b3e-BAF4-5D009AF02B1C")
ILogonTrigger : public ITrigger {
 public:
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR * delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR * user) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};

namespace tarvo::platform {
namespace {

using windows::Com;

constexpr IID kIidLogonTrigger = {
    0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);

// A COM string; an empty text gives a null string.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& s) : b_(s.empty() ? nullptr : SysAllocString(s.c_str())) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* out() { return &b_; }
  std::wstring text() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

Bstr to_bstr(std::string_view text) { return Bstr(windows::to_wide(text)); }
Bstr path_bstr(const std::filesystem::path& path) { return Bstr(path.wstring()); }

Status check(HRESULT hr) {
  if (FAILED(hr)) return windows::hresult_error(hr);
  return {};
}

// A successful call that returned no object counts as a failure too.
template <class T>
Result<Com<T>> checked(HRESULT hr, Com<T> out) {
  if (FAILED(hr)) return windows::hresult_error(hr);
  if (!out.get()) return windows::hresult_error(E_POINTER);
  return out;
}

AppError invalid_argument(const char* text) {
  return AppError::source(std::string(text) + " (HRESULT 0x80070057)", {}, IoKind::Other,
                          static_cast<int>(E_INVALIDARG));
}

bool is_absolute_windows_path(const std::filesystem::path& p) {
  return p.has_root_name() && p.has_root_directory();
}

class ScheduledTask final : public LogonTask {
 public:
  explicit ScheduledTask(Com<IRegisteredTask> task) : task_(std::move(task)) {}

  Result<bool> enabled() override {
    VARIANT_BOOL on = VARIANT_FALSE;
    if (auto c = check(task_->get_Enabled(&on)); !c) return std::move(c).error();
    return on != VARIANT_FALSE;
  }

  Status set_enabled(bool on) override {
    return check(task_->put_Enabled(on ? VARIANT_TRUE : VARIANT_FALSE));
  }

  Result<std::filesystem::path> action_path() override {
    Com<ITaskDefinition> definition;
    auto d = checked(task_->get_Definition(definition.out()), std::move(definition));
    if (!d) return std::move(d).error();
    Com<IActionCollection> actions;
    auto a = checked((*d)->get_Actions(actions.out()), std::move(actions));
    if (!a) return std::move(a).error();
    LONG count = 0;
    if (auto c = check((*a)->get_Count(&count)); !c) return std::move(c).error();
    if (count != 1) return invalid_argument("登录启动任务必须有且只有一个可执行操作");
    Com<IAction> action;
    auto item = checked((*a)->get_Item(1, action.out()), std::move(action));
    if (!item) return std::move(item).error();
    Com<IExecAction> exec;
    auto e = checked((*item)->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(exec.out())),
                     std::move(exec));
    if (!e) return std::move(e).error();
    Bstr path;
    if (auto c = check((*e)->get_Path(path.out())); !c) return std::move(c).error();
    return std::filesystem::path(path.text());
  }

 private:
  Com<IRegisteredTask> task_;
};

class TaskScheduler final : public LogonTaskScheduler {
 public:
  TaskScheduler(Com<ITaskService> service, Com<ITaskFolder> root, bool uninitialize)
      : service_(std::move(service)), root_(std::move(root)), uninitialize_(uninitialize) {}
  ~TaskScheduler() override {
    root_ = Com<ITaskFolder>();
    service_ = Com<ITaskService>();
    if (uninitialize_) CoUninitialize();
  }

  Result<std::unique_ptr<LogonTask>> find_task() override {
    Com<IRegisteredTask> task;
    const Bstr name = to_bstr(kLogonTaskName);
    const HRESULT hr = root_->GetTask(name.get(), task.out());
    if (hr == kFileNotFound || hr == kPathNotFound) return std::unique_ptr<LogonTask>();
    auto found = checked(hr, std::move(task));
    if (!found) return std::move(found).error();
    return std::unique_ptr<LogonTask>(new ScheduledTask(std::move(*found)));
  }

  Status register_task(const std::filesystem::path& exe, bool replace) override {
    if (!is_absolute_windows_path(exe)) return invalid_argument("登录启动程序必须使用绝对路径");
    Bstr domain, user;
    if (auto c = check(service_->get_ConnectedDomain(domain.out())); !c) return c;
    if (auto c = check(service_->get_ConnectedUser(user.out())); !c) return c;
    const std::wstring user_id =
        domain.text().empty() ? user.text() : domain.text() + L"\\" + user.text();
    const Bstr uid(user_id);

    Com<ITaskDefinition> def;
    auto d = checked(service_->NewTask(0, def.out()), std::move(def));
    if (!d) return std::move(d).error();

    Com<IPrincipal> principal;
    auto p = checked((*d)->get_Principal(principal.out()), std::move(principal));
    if (!p) return std::move(p).error();
    if (auto c = check((*p)->put_UserId(uid.get())); !c) return c;
    if (auto c = check((*p)->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN)); !c) return c;
    if (auto c = check((*p)->put_RunLevel(TASK_RUNLEVEL_LUA)); !c) return c;

    Com<ITaskSettings> settings;
    auto s = checked((*d)->get_Settings(settings.out()), std::move(settings));
    if (!s) return std::move(s).error();
    if (auto c = check((*s)->put_Enabled(VARIANT_TRUE)); !c) return c;
    if (auto c = check((*s)->put_DisallowStartIfOnBatteries(VARIANT_FALSE)); !c) return c;
    if (auto c = check((*s)->put_StopIfGoingOnBatteries(VARIANT_FALSE)); !c) return c;
    const Bstr no_limit = to_bstr("PT0S");
    if (auto c = check((*s)->put_ExecutionTimeLimit(no_limit.get())); !c) return c;

    Com<ITriggerCollection> triggers;
    auto tc = checked((*d)->get_Triggers(triggers.out()), std::move(triggers));
    if (!tc) return std::move(tc).error();
    Com<ITrigger> trigger;
    auto t = checked((*tc)->Create(TASK_TRIGGER_LOGON, trigger.out()), std::move(trigger));
    if (!t) return std::move(t).error();
    Com<ILogonTrigger> logon;
    auto l = checked((*t)->QueryInterface(kIidLogonTrigger, reinterpret_cast<void**>(logon.out())),
                     std::move(logon));
    if (!l) return std::move(l).error();
    if (auto c = check((*l)->put_UserId(uid.get())); !c) return c;

    Com<IActionCollection> actions;
    auto ac = checked((*d)->get_Actions(actions.out()), std::move(actions));
    if (!ac) return std::move(ac).error();
    Com<IAction> action;
    auto a = checked((*ac)->Create(TASK_ACTION_EXEC, action.out()), std::move(action));
    if (!a) return std::move(a).error();
    Com<IExecAction> exec;
    auto e = checked((*a)->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(exec.out())),
                     std::move(exec));
    if (!e) return std::move(e).error();
    const Bstr path = path_bstr(exe);
    if (auto c = check((*e)->put_Path(path.get())); !c) return c;
    const Bstr args = to_bstr(kLogonTaskArguments);
    if (auto c = check((*e)->put_Arguments(args.get())); !c) return c;
    if (exe.has_parent_path()) {
      const Bstr dir = path_bstr(exe.parent_path());
      if (auto c = check((*e)->put_WorkingDirectory(dir.get())); !c) return c;
    }

    VARIANT user_variant;
    VariantInit(&user_variant);
    user_variant.vt = VT_BSTR;
    user_variant.bstrVal = uid.get();
    VARIANT empty;
    VariantInit(&empty);
    const Bstr name = to_bstr(kLogonTaskName);
    Com<IRegisteredTask> registered;
    return check(root_->RegisterTaskDefinition(
        name.get(), d->get(), replace ? TASK_CREATE_OR_UPDATE : TASK_CREATE, user_variant, empty,
        TASK_LOGON_INTERACTIVE_TOKEN, empty, registered.out()));
  }

 private:
  Com<ITaskService> service_;
  Com<ITaskFolder> root_;
  bool uninitialize_;
};

}  // namespace

Result<std::unique_ptr<LogonTaskScheduler>> connect_logon_task_scheduler() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return windows::hresult_error(init);
  // With another threading model already in place COM stays as it was.
  const bool uninitialize = SUCCEEDED(init);
  auto fail = [&](HRESULT hr) -> AppError {
    AppError e = windows::hresult_error(hr);
    if (uninitialize) CoUninitialize();
    return e;
  };
  Com<ITaskService> service;
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void**>(service.out()));
  if (FAILED(hr) || !service.get()) return fail(FAILED(hr) ? hr : E_POINTER);
  VARIANT empty;
  VariantInit(&empty);
  hr = service->Connect(empty, empty, empty, empty);
  if (FAILED(hr)) {
    service = Com<ITaskService>();
    return fail(hr);
  }
  Com<ITaskFolder> root;
  const Bstr root_path(L"\\");
  hr = service->GetFolder(root_path.get(), root.out());
  if (FAILED(hr) || !root.get()) {
    service = Com<ITaskService>();
    return fail(FAILED(hr) ? hr : E_POINTER);
  }
  return std::unique_ptr<LogonTaskScheduler>(
      new TaskScheduler(std::move(service), std::move(root), uninitialize));
}

}  // namespace tarvo::platform
