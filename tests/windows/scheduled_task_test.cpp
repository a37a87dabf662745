// The registered task read through fakes of the Task Scheduler's COM interfaces: each link of
// the chain from the task to its program's path may fail, or succeed with nothing.

#include "platform/windows/scheduled_task.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

namespace tarvo::platform::windows {
namespace {

// How one call answers: its code and, when that is a success, whether its out-value is null.
struct Answer {
  HRESULT hr = S_OK;
  bool null = false;
};

struct Answers {
  Answer definition;
  Answer actions;
  LONG count = 1;
  Answer item;
  bool exec = true;  // the action starts a program
  Answer path;
};

// IUnknown and IDispatch of a fake on the test's stack; it counts its references, so that the
// test sees every one given back.
template <class Interface>
class Fake : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && !is(iid)) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  int references = 0;

 protected:
  virtual bool is(REFIID iid) const = 0;
};

// What a getter hands out for `answer`.
template <class T, class Object>
HRESULT hand_out(Answer answer, Object* object, T** out) {
  *out = nullptr;
  if (FAILED(answer.hr) || answer.null) return answer.hr;
  object->AddRef();
  *out = object;
  return S_OK;
}

class FakeExecAction final : public Fake<IExecAction> {
 public:
  explicit FakeExecAction(const Answers& a) : a_(a) {}
  HRESULT STDMETHODCALLTYPE get_Id(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Id(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override {
    *path = FAILED(a_.path.hr) || a_.path.null ? nullptr : SysAllocString(kPath);
    return a_.path.hr;
  }
  HRESULT STDMETHODCALLTYPE put_Path(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Arguments(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Arguments(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WorkingDirectory(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_WorkingDirectory(BSTR) override { return E_NOTIMPL; }

  static constexpr const wchar_t* kPath = L"C:\\Program Files\\tarvo\\tarvo.exe";

 private:
  bool is(REFIID iid) const override {
    return iid == IID_IAction || (a_.exec && iid == IID_IExecAction);
  }
  const Answers& a_;
};

class FakeActions final : public Fake<IActionCollection> {
 public:
  FakeActions(const Answers& a, FakeExecAction* action) : a_(a), action_(action) {}
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = a_.count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAction** action) override {
    if (index < 1 || index > a_.count) return E_INVALIDARG;
    return hand_out(a_.item, static_cast<IAction*>(action_), action);
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE, IAction**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Remove(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Context(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Context(BSTR) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_IActionCollection; }
  const Answers& a_;
  FakeExecAction* action_;
};

class FakeDefinition final : public Fake<ITaskDefinition> {
 public:
  FakeDefinition(const Answers& a, FakeActions* actions) : a_(a), actions_(actions) {}
  HRESULT STDMETHODCALLTYPE get_RegistrationInfo(IRegistrationInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RegistrationInfo(IRegistrationInfo*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Triggers(ITriggerCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Settings(ITaskSettings*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Data(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Data(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Principal(IPrincipal*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override {
    return hand_out(a_.actions, static_cast<IActionCollection*>(actions_), actions);
  }
  HRESULT STDMETHODCALLTYPE put_Actions(IActionCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }

 private:
  bool is(REFIID iid) const override { return iid == IID_ITaskDefinition; }
  const Answers& a_;
  FakeActions* actions_;
};

class FakeRegisteredTask final : public Fake<IRegisteredTask> {
 public:
  FakeRegisteredTask(const Answers& a, FakeDefinition* definition)
      : a_(a), definition_(definition) {}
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
    return hand_out(a_.definition, static_cast<ITaskDefinition*>(definition_), definition);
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
  const Answers& a_;
  FakeDefinition* definition_;
};

TEST(ScheduledTask, EveryLinkToTheActionPathMustAnswerWithAValue) {
  const struct {
    const char* why;
    void (*change)(Answers&);  // from a task whose one action starts the program
    HRESULT error;             // S_OK: the path is read
  } cases[] = {
      {"a task that starts a program", [](Answers&) {}, S_OK},
      {"an action without a path", [](Answers& a) { a.path.null = true; }, E_POINTER},
      {"an action whose path cannot be read", [](Answers& a) { a.path.hr = E_ACCESSDENIED; },
       E_ACCESSDENIED},
      {"a task without a definition", [](Answers& a) { a.definition.null = true; }, E_POINTER},
      {"a definition without actions", [](Answers& a) { a.actions.null = true; }, E_POINTER},
      {"a missing action", [](Answers& a) { a.item.null = true; }, E_POINTER},
      {"an action that starts no program", [](Answers& a) { a.exec = false; }, E_NOINTERFACE},
      {"two actions", [](Answers& a) { a.count = 2; }, E_INVALIDARG},
      {"no action", [](Answers& a) { a.count = 0; }, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Answers answers;
    c.change(answers);
    FakeExecAction action(answers);
    FakeActions actions(answers, &action);
    FakeDefinition definition(answers, &actions);
    FakeRegisteredTask registered(answers, &definition);
    registered.AddRef();
    {
      ScheduledTask task{Com<IRegisteredTask>(&registered)};
      auto path = task.action_path();
      if (c.error == S_OK) {
        ASSERT_TRUE(path) << path.error().full_form();
        EXPECT_EQ(path->wstring(), FakeExecAction::kPath);
      } else {
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().os_code(), static_cast<int>(c.error)) << path.error().full_form();
      }
      if (c.error == E_INVALIDARG) {
        EXPECT_EQ(path.error().full_form(),
                  "登录启动任务必须有且只有一个可执行操作 (HRESULT 0x80070057)");
      }
    }
    // Whatever the read obtained it has given back.
    EXPECT_EQ(registered.references, 0);
    EXPECT_EQ(definition.references, 0);
    EXPECT_EQ(actions.references, 0);
    EXPECT_EQ(action.references, 0);
  }
}

}  // namespace
}  // namespace tarvo::platform::windows
