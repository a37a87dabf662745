/*
 * Answers calls on the Task Scheduler from values a test sets beforehand, with no real service
 * involved. A test fills a FakeTaskStore, builds a FakeTaskScheduler on it and passes its service
 * and folder to the code under test; from there calls lead through the definition to the
 * principal, settings, triggers and actions. The fakes share the store by reference, so it must
 * outlive them, and a changed answer takes effect at the next call. Methods without a part in this
 * return E_NOTIMPL. No fake deletes itself: the reference counts are there to be compared with
 * zero afterwards.
 */
#pragma once

// Fakes of the Task Scheduler's COM interfaces, living on a test's stack: each call answers as
// a FakeTaskStore says, and what the program writes through them lands in that store.

#include "platform/windows/logon_trigger.h"

#include <oleauto.h>

#include <string>
#include <vector>

namespace tarvo::platform::test {

using windows::kIidLogonTrigger;

// How one call that hands out a value answers: its code and, when that is a success, whether
// the value is null.
struct Answer {
  // The two fields give three outcomes: {S_OK, false} hands out the value, {S_OK, true} reports
  // success with a null pointer, and {E_FAIL, false} reports the failure, also with a null
  // pointer. The middle one reaches callers that check the code but not the pointer.
  HRESULT hr = S_OK;
  bool null = false;
};

// One RegisterTaskDefinition call as the folder received it.
struct Registration {
  std::wstring path;
  // Decided by comparing pointers, so another definition with equal contents, or null, leaves it
  // false.
  bool own_definition = false;  // the definition the service's NewTask handed out
  LONG flags = 0;
  std::wstring user;  // the user variant's text
  // True just for a VT_EMPTY variant; an empty string passed as VT_BSTR leaves it false. The same
  // holds for sddl_empty.
  bool password_empty = false;
  TASK_LOGON_TYPE logon = TASK_LOGON_NONE;
  bool sddl_empty = false;
};

// Holds both directions of a test: the members above `written` are read by the fakes as input, and
// the rest is filled in by them. With the defaults, the calls governed by an Answer succeed and
// hand out a value. Use a new store for each scenario, since no call resets what an earlier one
// recorded.
struct FakeTaskStore {
  // The connection's user.
  std::wstring domain;  // empty: the service hands out a null string
  std::wstring user = L"student";
  // The answers of the calls that hand out a value.
  Answer task;        // ITaskFolder::GetTask
  // GetTask and RegisterTaskDefinition hand out the same task object; the separate answers let a
  // lookup fail while the registration succeeds, or the reverse.
  Answer registered;  // the task RegisterTaskDefinition returns
  Answer new_task;    // ITaskService::NewTask
  Answer definition;  // IRegisteredTask::get_Definition
  // `action` governs both get_Item and Create of the action collection, so a failure set here hits
  // reading an existing task as well as building a new one. `path` governs get_Path alone.
  Answer principal, settings, triggers, trigger, actions, action, path;
  // When false, Create still succeeds, but QueryInterface for the logon trigger interface answers
  // E_NOINTERFACE.
  bool logon_trigger = true;  // the created trigger is a logon trigger
  bool exec = true;           // the action starts a program
  // Both the reported count and the upper limit of get_Item. With 2, the items 1 and 2 exist and
  // are the same action object.
  LONG action_count = 1;
  // What get_Path reports for the existing task. It is apart from written.path, so a path the
  // program writes is not read back.
  std::wstring path_value = L"C:\\Program Files\\tarvo\\tarvo.exe";

  // What the program wrote into the new definition.
  struct Written {
    // A start value stays until its setter runs, so a test that expects a different value also
    // proves that the call was made. For example, enabled starts as VARIANT_FALSE and can become
    // VARIANT_TRUE only through put_Enabled.
    std::wstring principal_user;
    TASK_LOGON_TYPE logon_type = TASK_LOGON_NONE;
    TASK_RUNLEVEL_TYPE run_level = TASK_RUNLEVEL_HIGHEST;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    VARIANT_BOOL disallow_start_on_batteries = VARIANT_TRUE;
    VARIANT_BOOL stop_on_batteries = VARIANT_TRUE;
    std::wstring time_limit;
    TASK_TRIGGER_TYPE2 trigger_type = TASK_TRIGGER_EVENT;
    std::wstring trigger_user;
    TASK_ACTION_TYPE action_type = TASK_ACTION_SHOW_MESSAGE;
    std::wstring path, arguments;
    // Tells a directory that was never set from one set to an empty string, which would be
    // recorded as empty.
    std::wstring working_directory = L"(not set)";
  } written;
  std::wstring looked_up;  // the name GetTask was asked for
  // Stays 99 until NewTask runs, so that a call with flags 0 can be told from no call.
  DWORD new_task_flags = 99;
  // Reading the user and the domain once each makes 2.
  int service_calls = 0;  // reads of the connection's user and domain
  // In call order, with an entry for each call even when `registered` makes it fail.
  std::vector<Registration> registrations;
};

// Keeps null and empty apart: a null BSTR becomes "(null)", an empty one "". The length comes from
// the BSTR itself, so embedded zero characters are kept.
inline std::wstring text_of(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : L"(null)"; }

// IUnknown and IDispatch of a fake; it counts its references, so that a test sees every one
// given back.
template <class Interface>
class Fake : public Interface {
 public:
  // Answers for IUnknown and IDispatch here and leaves the other identifiers to is() of the
  // derived fake. The out pointer is cleared before the check, because COM demands null there when
  // the interface is refused.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && !is(iid)) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    // The pointer handed out carries a reference of its own, which the caller must release.
    AddRef();
    return S_OK;
  }
  // The count starts at 0, not at 1 as for a usual COM object, because the test owns the fake and
  // holds no reference. It is a plain int, so calls must not come from several threads at once.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
  // Reaching 0 destroys nothing, as the object is a member or a local of the test. One release too
  // many makes the count negative instead of freeing memory.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
  // The four IDispatch methods are refused, so a fake can be used through its interface's own
  // methods but not by late binding.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // Public so that the scheduler can add up the counts and a test can look at a single fake.
  int references = 0;

 protected:
  // Says which identifiers the fake accepts besides the two common ones. It is asked at each
  // query, so an answer that depends on the store can change during a test.
  virtual bool is(REFIID iid) const = 0;
};

// What a getter hands out for `answer`.
template <class T, class Object>
HRESULT hand_out(Answer answer, Object* object, T** out) {
  *out = nullptr;
  // No reference is added on this path, so the caller has nothing to release. A null answer
  // returns its own code: S_OK with null set gives success and a null pointer.
  if (FAILED(answer.hr) || answer.null) return answer.hr;
  // Added on behalf of the caller; without it the caller's Release would take the count below
  // zero.
  object->AddRef();
  *out = object;
  // Reached with a success code and an object, and reports plain S_OK even if hr held another
  // success code such as S_FALSE.
  return S_OK;
}

// The text counterpart of hand_out. Each success allocates a new BSTR that the caller frees with
// SysFreeString, and such strings are not part of the reference counts.
inline HRESULT give_text(Answer answer, const std::wstring& text, BSTR* out) {
  *out = FAILED(answer.hr) || answer.null ? nullptr : SysAllocString(text.c_str());
  return answer.hr;
}

// The single action of a store, standing for the existing task's action when read and for the new
// definition's when written. Reads come from path_value and writes go to `written`, so the two
// roles do not disturb each other.
class FakeExecAction final : public Fake<IExecAction> {
 public:
  explicit FakeExecAction(FakeTaskStore& store) : store_(store) {}
  HRESULT STDMETHODCALLTYPE get_Id(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Id(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE*) override { return E_NOTIMPL; }
  // Can fail or give a null string through store_.path, independently of whether the action itself
  // was handed out.
  HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override {
    return give_text(store_.path, store_.path_value, path);
  }
  HRESULT STDMETHODCALLTYPE put_Path(BSTR path) override {
    // The text is copied, because the BSTR stays the caller's and may be freed right after the
    // call.
    store_.written.path = text_of(path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Arguments(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Arguments(BSTR arguments) override {
    store_.written.arguments = text_of(arguments);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WorkingDirectory(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_WorkingDirectory(BSTR directory) override {
    store_.written.working_directory = text_of(directory);
    return S_OK;
  }

 private:
  bool is(REFIID iid) const override {
    // With exec false it is still a plain IAction, but the query for IExecAction fails, as it does
    // for an action that starts no program.
    return iid == IID_IAction || (store_.exec && iid == IID_IExecAction);
  }
  FakeTaskStore& store_;
};

// Hands out the same action for each valid index and each Create, so it models one action however
// many are counted.
class FakeActions final : public Fake<IActionCollection> {
 public:
  FakeActions(FakeTaskStore& store, FakeExecAction* action) : store_(store), action_(action) {}
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = store_.action_count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAction** action) override {
    // Indexes start at 1, as in the real collection. With the default count of 1, both 0 and 2
    // give E_INVALIDARG, whatever store_.action says.
    if (index < 1 || index > store_.action_count) return E_INVALIDARG;
    return hand_out(store_.action, static_cast<IAction*>(action_), action);
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE type, IAction** action) override {
    // Recorded before the answer is looked at, so the requested type is known even when Create is
    // set to fail. action_count does not grow.
    store_.written.action_type = type;
    return hand_out(store_.action, static_cast<IAction*>(action_), action);
  }
  HRESULT STDMETHODCALLTYPE Remove(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Context(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Context(BSTR) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_IActionCollection; }
  FakeTaskStore& store_;
  // Not owned and not counted: the pointer lives as long as the FakeTaskScheduler that holds both
  // objects.
  FakeExecAction* action_;
};

// Takes the account, logon type and run level of the new definition. Reading them back is refused,
// so code that checks its own writes would fail here.
class FakePrincipal final : public Fake<IPrincipal> {
 public:
  explicit FakePrincipal(FakeTaskStore& store) : store_(store) {}
  HRESULT STDMETHODCALLTYPE get_Id(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Id(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DisplayName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DisplayName(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UserId(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) override {
    // Kept apart from trigger_user, so a test can check the account that runs the task and the
    // account whose logon starts it separately.
    store_.written.principal_user = text_of(user);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LogonType(TASK_LOGON_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LogonType(TASK_LOGON_TYPE logon) override {
    store_.written.logon_type = logon;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_GroupId(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_GroupId(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RunLevel(TASK_RUNLEVEL_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RunLevel(TASK_RUNLEVEL_TYPE level) override {
    store_.written.run_level = level;
    return S_OK;
  }

 private:
  bool is(REFIID iid) const override { return iid == IID_IPrincipal; }
  FakeTaskStore& store_;
};

// Accepts four settings: the two battery rules, the time limit and the enabled flag. Code that
// starts to set another one gets E_NOTIMPL until that setter here records its value too.
class FakeSettings final : public Fake<ITaskSettings> {
 public:
  explicit FakeSettings(FakeTaskStore& store) : store_(store) {}
  HRESULT STDMETHODCALLTYPE get_AllowDemandStart(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AllowDemandStart(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RestartInterval(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RestartInterval(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RestartCount(INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RestartCount(INT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MultipleInstances(TASK_INSTANCES_POLICY*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_MultipleInstances(TASK_INSTANCES_POLICY) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_StopIfGoingOnBatteries(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StopIfGoingOnBatteries(VARIANT_BOOL stop) override {
    // Stored as received. VARIANT_TRUE is -1, so a caller that passes 1 leaves a value that does
    // not equal VARIANT_TRUE.
    store_.written.stop_on_batteries = stop;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DisallowStartIfOnBatteries(VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_DisallowStartIfOnBatteries(VARIANT_BOOL disallow) override {
    store_.written.disallow_start_on_batteries = disallow;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowHardTerminate(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AllowHardTerminate(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StartWhenAvailable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StartWhenAvailable(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RunOnlyIfNetworkAvailable(VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_RunOnlyIfNetworkAvailable(VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ExecutionTimeLimit(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExecutionTimeLimit(BSTR limit) override {
    // The duration is kept as text and not parsed, so a malformed one is accepted and must be
    // caught by the test's comparison.
    store_.written.time_limit = text_of(limit);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
    store_.written.enabled = enabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DeleteExpiredTaskAfter(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DeleteExpiredTaskAfter(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Priority(INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Priority(INT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Compatibility(TASK_COMPATIBILITY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Compatibility(TASK_COMPATIBILITY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Hidden(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Hidden(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IdleSettings(IIdleSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IdleSettings(IIdleSettings*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RunOnlyIfIdle(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RunOnlyIfIdle(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WakeToRun(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_WakeToRun(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NetworkSettings(INetworkSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NetworkSettings(INetworkSettings*) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_ITaskSettings; }
  FakeTaskStore& store_;
};

// The single trigger, handed out as ITrigger and then queried for its logon interface. Only the
// user can be written; the other setters, such as those for the delay and the enabled flag,
// refuse.
class FakeLogonTrigger final : public Fake<ILogonTrigger> {
 public:
  explicit FakeLogonTrigger(FakeTaskStore& store) : store_(store) {}
  HRESULT STDMETHODCALLTYPE get_Type(TASK_TRIGGER_TYPE2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Id(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Id(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Repetition(IRepetitionPattern**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Repetition(IRepetitionPattern*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExecutionTimeLimit(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExecutionTimeLimit(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StartBoundary(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StartBoundary(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EndBoundary(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_EndBoundary(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Delay(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Delay(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UserId(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) override {
    store_.written.trigger_user = text_of(user);
    return S_OK;
  }

 private:
  bool is(REFIID iid) const override {
    // With logon_trigger false the object remains an ITrigger, so the program gets past Create and
    // fails at the query for the more specific interface.
    return iid == IID_ITrigger || (store_.logon_trigger && iid == kIidLogonTrigger);
  }
  FakeTaskStore& store_;
};

// Supports creating a trigger and nothing else, so existing triggers cannot be counted or read.
class FakeTriggers final : public Fake<ITriggerCollection> {
 public:
  FakeTriggers(FakeTaskStore& store, FakeLogonTrigger* trigger)
      : store_(store), trigger_(trigger) {}
  HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Item(LONG, ITrigger**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Create(TASK_TRIGGER_TYPE2 type, ITrigger** trigger) override {
    // A second Create overwrites the type and hands out the same trigger, so the store describes
    // the last one requested.
    store_.written.trigger_type = type;
    return hand_out(store_.trigger, static_cast<ITrigger*>(trigger_), trigger);
  }
  HRESULT STDMETHODCALLTYPE Remove(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_ITriggerCollection; }
  FakeTaskStore& store_;
  FakeLogonTrigger* trigger_;
};

// Serves both as the definition of the existing task and as the one NewTask returns. It stores
// nothing itself: its four working getters lead to the parts, which write to the store.
class FakeDefinition final : public Fake<ITaskDefinition> {
 public:
  FakeDefinition(FakeTaskStore& store, FakePrincipal* principal, FakeSettings* settings,
                 FakeTriggers* triggers, FakeActions* actions)
      : store_(store),
        principal_(principal),
        settings_(settings),
        triggers_(triggers),
        actions_(actions) {}
  HRESULT STDMETHODCALLTYPE get_RegistrationInfo(IRegistrationInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RegistrationInfo(IRegistrationInfo*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection** triggers) override {
    // This getter and the three below have an answer each, so a test can break the chain at a
    // chosen step and then check that the references taken before it were given back.
    return hand_out(store_.triggers, static_cast<ITriggerCollection*>(triggers_), triggers);
  }
  HRESULT STDMETHODCALLTYPE put_Triggers(ITriggerCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings** settings) override {
    return hand_out(store_.settings, static_cast<ITaskSettings*>(settings_), settings);
  }
  HRESULT STDMETHODCALLTYPE put_Settings(ITaskSettings*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Data(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Data(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal** principal) override {
    return hand_out(store_.principal, static_cast<IPrincipal*>(principal_), principal);
  }
  HRESULT STDMETHODCALLTYPE put_Principal(IPrincipal*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override {
    return hand_out(store_.actions, static_cast<IActionCollection*>(actions_), actions);
  }
  HRESULT STDMETHODCALLTYPE put_Actions(IActionCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_ITaskDefinition; }
  FakeTaskStore& store_;
  FakePrincipal* principal_;
  FakeSettings* settings_;
  FakeTriggers* triggers_;
  FakeActions* actions_;
};

// Stands for the task found by GetTask and for the one a registration returns. Its only working
// method leads to the definition, from where the program can read the action's path.
class FakeRegisteredTask final : public Fake<IRegisteredTask> {
 public:
  FakeRegisteredTask(FakeTaskStore& store, FakeDefinition* definition)
      : store_(store), definition_(definition) {}
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_State(TASK_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Run(VARIANT, IRunningTask**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RunEx(VARIANT, LONG, LONG, BSTR, IRunningTask**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetInstances(LONG, IRunningTaskCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_LastRunTime(DATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LastTaskResult(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NumberOfMissedRuns(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NextRunTime(DATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition** definition) override {
    // The definition's answer here is separate from new_task, so reading an existing task can fail
    // while a new one can still be built.
    return hand_out(store_.definition, static_cast<ITaskDefinition*>(definition_), definition);
  }
  HRESULT STDMETHODCALLTYPE get_Xml(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD*,
                                        LPSYSTEMTIME*) override {
    return E_NOTIMPL;
  }

 private:
  bool is(REFIID iid) const override { return iid == IID_IRegisteredTask; }
  FakeTaskStore& store_;
  FakeDefinition* definition_;
};

// Looks up and registers tasks without keeping any: a registration does not change what a later
// GetTask answers. A test that needs the task to appear in between must change store_.task itself.
class FakeFolder final : public Fake<ITaskFolder> {
 public:
  FakeFolder(FakeTaskStore& store, FakeDefinition* definition, FakeRegisteredTask* task)
      : store_(store), definition_(definition), task_(task) {}
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFolder(BSTR, ITaskFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFolders(LONG, ITaskFolderCollection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFolder(BSTR, VARIANT, ITaskFolder**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteFolder(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTask(BSTR path, IRegisteredTask** task) override {
    // The name is recorded and not compared, so any name gets the same answer. To act as if the
    // task were missing, set task.hr to a failure such as
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    store_.looked_up = text_of(path);
    return hand_out(store_.task, static_cast<IRegisteredTask*>(task_), task);
  }
  HRESULT STDMETHODCALLTYPE GetTasks(LONG, IRegisteredTaskCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteTask(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterTask(BSTR, BSTR, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE,
                                         VARIANT, IRegisteredTask**) override {
    return E_NOTIMPL;
  }
  // Copies the arguments into a new Registration and then answers. The definition's contents are
  // not copied; they are in `written`, which later writes through the same fakes still change.
  HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR path, ITaskDefinition* definition,
                                                   LONG flags, VARIANT user, VARIANT password,
                                                   TASK_LOGON_TYPE logon, VARIANT sddl,
                                                   IRegisteredTask** task) override {
    // Added before the answer is given, so failed attempts can be counted too. The reference is
    // good until the next registration grows the vector.
    Registration& r = store_.registrations.emplace_back();
    r.path = text_of(path);
    r.own_definition = definition == static_cast<ITaskDefinition*>(definition_);
    r.flags = flags;
    // The type is checked first because bstrVal is one member of a union and is valid only for
    // VT_BSTR. A VT_BSTR holding null is recorded as "(null)", any other type as "(not a string)".
    r.user = user.vt == VT_BSTR ? text_of(user.bstrVal) : L"(not a string)";
    r.password_empty = password.vt == VT_EMPTY;
    r.logon = logon;
    r.sddl_empty = sddl.vt == VT_EMPTY;
    // The caller may receive a task even on success with a null pointer set in `registered`, in
    // which case there is nothing to release.
    return hand_out(store_.registered, static_cast<IRegisteredTask*>(task_), task);
  }
  HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_ITaskFolder; }
  FakeTaskStore& store_;
  FakeDefinition* definition_;
  FakeRegisteredTask* task_;
};

// Supplies the connected account and new definitions. Connect and GetFolder are refused, so the
// code under test must be given a service that counts as connected, and the folder separately.
class FakeService final : public Fake<ITaskService> {
 public:
  FakeService(FakeTaskStore& store, FakeDefinition* definition)
      : store_(store), definition_(definition) {}
  HRESULT STDMETHODCALLTYPE GetFolder(BSTR, ITaskFolder**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRunningTasks(LONG, IRunningTaskCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE NewTask(DWORD flags, ITaskDefinition** definition) override {
    // Kept even when new_task makes the call fail.
    store_.new_task_flags = flags;
    return hand_out(store_.new_task, static_cast<ITaskDefinition*>(definition_), definition);
  }
  HRESULT STDMETHODCALLTYPE Connect(VARIANT, VARIANT, VARIANT, VARIANT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetServer(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ConnectedUser(BSTR* user) override {
    // Counted so that a test can tell whether the account was looked up at all, and how often.
    ++store_.service_calls;
    *user = SysAllocString(store_.user.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ConnectedDomain(BSTR* domain) override {
    // Counts into the same number as the user. An empty domain becomes a null string here, while
    // an empty user would be an allocated empty string; the caller has to cope with null before
    // joining the two.
    ++store_.service_calls;
    *domain = store_.domain.empty() ? nullptr : SysAllocString(store_.domain.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HighestVersion(DWORD*) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_ITaskService; }
  FakeTaskStore& store_;
  FakeDefinition* definition_;
};

// Every fake of one store, wired together as the Task Scheduler hands them out.
struct FakeTaskScheduler {
  // Links the parts by address, from the leaves up to the folder and the service. A copy would
  // still point into the original, so the object must be used where it was built.
  explicit FakeTaskScheduler(FakeTaskStore& s)
      : exec(s),
        actions(s, &exec),
        principal(s),
        settings(s),
        trigger(s),
        triggers(s, &trigger),
        definition(s, &principal, &settings, &triggers, &actions),
        task(s, &definition),
        folder(s, &definition, &task),
        service(s, &definition) {}

  // The references handed out and not given back.
  int held() const {
    // A single sum: taking a definition and its principal and releasing neither gives 2. It should
    // be 0 once the program's pointers are gone; if not, the fakes' own counts tell which one is
    // concerned.
    return exec.references + actions.references + principal.references + settings.references +
           trigger.references + triggers.references + definition.references + task.references +
           folder.references + service.references;
  }

  // Members are built in this order, so each part exists before the one that points at it. The
  // initializer list above follows the same order.
  FakeExecAction exec;
  FakeActions actions;
  FakePrincipal principal;
  FakeSettings settings;
  FakeLogonTrigger trigger;
  FakeTriggers triggers;
  FakeDefinition definition;
  FakeRegisteredTask task;
  FakeFolder folder;
  FakeService service;
};

}  // namespace tarvo::platform::test
