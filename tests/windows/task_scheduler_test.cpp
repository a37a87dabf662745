// The logon task looked up and registered through fakes of the Task Scheduler's COM interfaces:
// the definition written, the registration's arguments, and every out-value that may come back
// null although its call succeeded.

#include "platform/windows/task_scheduler.h"

#include "fake_task_scheduler.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::platform::windows {
namespace {

using test::FakeTaskScheduler;
using test::FakeTaskStore;

// Absolute, as registration demands, and with a space in the directory, so the path must arrive
// whole and unquoted.
const std::filesystem::path kExe = L"C:\\Program Files\\tarvo\\tarvo.exe";

// A scheduler over the fakes; it holds the service and the folder until it goes.
std::unique_ptr<TaskScheduler> connect(FakeTaskScheduler& fakes) {
  // Each Com gives back one reference when it goes, so one is added here for it. Without these
  // calls the count that held() reports would not return to 0.
  fakes.service.AddRef();
  fakes.folder.AddRef();
  return std::make_unique<TaskScheduler>(Com<ITaskService>(&fakes.service),
                                         Com<ITaskFolder>(&fakes.folder), false);
}

TEST(TaskScheduler, RegistersTheTaskThatStartsTheProgramHiddenAtThisUsersLogon) {
  // Both values must write the same definition; only the registration flag differs.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "over the old task" : "a new task");
    FakeTaskStore store;
    // With a domain set, the account is written as domain, backslash and user, here
    // CAMPUS\student, and it must be the same in the principal, the trigger and the registration.
    store.domain = L"CAMPUS";
    FakeTaskScheduler fakes(store);
    {
      // The scheduler goes at the end of this block, so the later held() check also covers the
      // service and the folder.
      auto scheduler = connect(fakes);
      auto registered = scheduler->register_task(kExe, replace);
      ASSERT_TRUE(registered) << registered.error().full_form();
    }
    EXPECT_EQ(store.new_task_flags, 0u);
    const FakeTaskStore::Written& w = store.written;
    EXPECT_EQ(w.principal_user, L"CAMPUS\\student");
    // The task runs with the token of the user's interactive logon, which is why the registration
    // below carries no password.
    EXPECT_EQ(w.logon_type, TASK_LOGON_INTERACTIVE_TOKEN);
    EXPECT_EQ(w.run_level, TASK_RUNLEVEL_LUA);
    EXPECT_EQ(w.enabled, VARIANT_TRUE);
    // Both battery settings must be written out, since the Task Scheduler's defaults would keep
    // the task from starting, or stop it, on battery power.
    EXPECT_EQ(w.disallow_start_on_batteries, VARIANT_FALSE);
    EXPECT_EQ(w.stop_on_batteries, VARIANT_FALSE);
    // A duration of zero means no time limit; the default limit would end a program that stays
    // running for days.
    EXPECT_EQ(w.time_limit, L"PT0S");
    EXPECT_EQ(w.trigger_type, TASK_TRIGGER_LOGON);
    EXPECT_EQ(w.trigger_user, L"CAMPUS\\student");
    EXPECT_EQ(w.action_type, TASK_ACTION_EXEC);
    EXPECT_EQ(w.path, kExe.wstring());
    EXPECT_EQ(w.arguments, L"hidden");
    EXPECT_EQ(w.working_directory, L"C:\\Program Files\\tarvo");
    // Asserted before the element is read, and it also shows that one call registers the task
    // once.
    ASSERT_EQ(store.registrations.size(), 1u);
    const test::Registration& r = store.registrations[0];
    EXPECT_EQ(r.path, L"Varsa Net Client Auto Start");
    EXPECT_TRUE(r.own_definition);
    // TASK_CREATE fails if the task already exists, so an old task is overwritten only when
    // `replace` asks for it.
    EXPECT_EQ(r.flags, replace ? TASK_CREATE_OR_UPDATE : TASK_CREATE);
    EXPECT_EQ(r.user, L"CAMPUS\\student");
    EXPECT_TRUE(r.password_empty);
    EXPECT_EQ(r.logon, TASK_LOGON_INTERACTIVE_TOKEN);
    EXPECT_TRUE(r.sddl_empty);
    EXPECT_EQ(fakes.held(), 0);
  }
}

// The store has no domain here, so the name must come without a leading backslash.
TEST(TaskScheduler, AUserWithoutADomainIsNamedAlone) {
  FakeTaskStore store;
  FakeTaskScheduler fakes(store);
  ASSERT_TRUE(connect(fakes)->register_task(kExe, false));
  EXPECT_EQ(store.written.principal_user, L"student");
  EXPECT_EQ(store.written.trigger_user, L"student");
  ASSERT_EQ(store.registrations.size(), 1u);
  EXPECT_EQ(store.registrations[0].user, L"student");
}

TEST(TaskScheduler, ARelativeProgramPathIsRefusedBeforeAnyCall) {
  FakeTaskStore store;
  FakeTaskScheduler fakes(store);
  // The temporary scheduler lives to the end of this statement, and the result outlives it.
  auto refused = connect(fakes)->register_task(L"tarvo.exe", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_form(), "登录启动程序必须使用绝对路径 (HRESULT 0x80070057)");
  EXPECT_EQ(store.service_calls, 0);
  // 99 is the value the store holds until a new definition is requested; a request would have left
  // 0, as in the test of a full registration.
  EXPECT_EQ(store.new_task_flags, 99u);
  EXPECT_TRUE(store.registrations.empty());
}

// Each case breaks one link of an otherwise working chain. A call that succeeds with null must
// become E_POINTER, an object of the wrong kind E_NOINTERFACE, and a failed call must pass its own
// code on.
TEST(TaskScheduler, EveryObjectTheRegistrationObtainsMustBeThere) {
  const struct {
    const char* why;
    void (*change)(FakeTaskStore&);
    HRESULT error;
  } cases[] = {
      {"no new definition", [](FakeTaskStore& s) { s.new_task.null = true; }, E_POINTER},
      {"a failed new definition", [](FakeTaskStore& s) { s.new_task.hr = E_OUTOFMEMORY; },
       E_OUTOFMEMORY},
      {"no principal", [](FakeTaskStore& s) { s.principal.null = true; }, E_POINTER},
      {"no settings", [](FakeTaskStore& s) { s.settings.null = true; }, E_POINTER},
      {"no trigger collection", [](FakeTaskStore& s) { s.triggers.null = true; }, E_POINTER},
      {"no trigger", [](FakeTaskStore& s) { s.trigger.null = true; }, E_POINTER},
      {"a trigger that is no logon trigger", [](FakeTaskStore& s) { s.logon_trigger = false; },
       E_NOINTERFACE},
      {"no action collection", [](FakeTaskStore& s) { s.actions.null = true; }, E_POINTER},
      {"no action", [](FakeTaskStore& s) { s.action.null = true; }, E_POINTER},
      {"an action that starts no program", [](FakeTaskStore& s) { s.exec = false; }, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTaskStore store;
    // The store is changed before the fakes are built on it.
    c.change(store);
    FakeTaskScheduler fakes(store);
    {
      auto failed = connect(fakes)->register_task(kExe, false);
      ASSERT_FALSE(failed);
      EXPECT_EQ(failed.error().os_code(), static_cast<int>(c.error)) << failed.error().full_form();
    }
    // A half-written definition must never reach the registration, and the objects obtained before
    // the failure must be given back.
    EXPECT_TRUE(store.registrations.empty());
    EXPECT_EQ(fakes.held(), 0);
  }
}

// The codes 0x80070002 and 0x80070003 are the HRESULT forms of the file and path errors 2 and 3.
// Both mean that no task is registered, which is an answer and not an error, while denied access
// stays an error.
TEST(TaskScheduler, LooksUpTheTaskByItsName) {
  const struct {
    const char* why;
    test::Answer answer;
    bool found;
    HRESULT error;  // S_OK: no error
  } cases[] = {
      {"the task", {}, true, S_OK},
      {"no such file", {static_cast<HRESULT>(0x80070002u)}, false, S_OK},
      {"no such path", {static_cast<HRESULT>(0x80070003u)}, false, S_OK},
      {"access denied", {E_ACCESSDENIED}, false, E_ACCESSDENIED},
      {"success with no task", {S_OK, true}, false, E_POINTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTaskStore store;
    store.task = c.answer;
    FakeTaskScheduler fakes(store);
    {
      auto task = connect(fakes)->find_task();
      EXPECT_EQ(store.looked_up, L"Varsa Net Client Auto Start");
      if (c.error != S_OK) {
        ASSERT_FALSE(task);
        EXPECT_EQ(task.error().os_code(), static_cast<int>(c.error));
      } else {
        ASSERT_TRUE(task) << task.error().full_form();
        // A successful result may hold null, which means there is no such task, so callers must
        // check both levels.
        EXPECT_EQ(*task != nullptr, c.found);
      }
    }
    // The found task is released at the end of the block above, before the count is taken.
    EXPECT_EQ(fakes.held(), 0);
  }
}

}  // namespace
}  // namespace tarvo::platform::windows
