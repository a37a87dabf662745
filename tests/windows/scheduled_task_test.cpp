// The registered task read through fakes of the Task Scheduler's COM interfaces: each link of
// the chain from the task to its program's path may fail, or succeed with nothing.

#include "platform/windows/scheduled_task.h"

#include "fake_task_scheduler.h"

#include <gtest/gtest.h>

namespace tarvo::platform::windows {
namespace {

using test::FakeTaskScheduler;
using test::FakeTaskStore;

TEST(ScheduledTask, EveryLinkToTheActionPathMustAnswerWithAValue) {
  const struct {
    const char* why;
    void (*change)(FakeTaskStore&);  // from a task whose one action starts the program
    HRESULT error;                   // S_OK: the path is read
  } cases[] = {
      {"a task that starts a program", [](FakeTaskStore&) {}, S_OK},
      {"an action without a path", [](FakeTaskStore& s) { s.path.null = true; }, E_POINTER},
      {"an action whose path cannot be read", [](FakeTaskStore& s) { s.path.hr = E_ACCESSDENIED; },
       E_ACCESSDENIED},
      {"a task without a definition", [](FakeTaskStore& s) { s.definition.null = true; },
       E_POINTER},
      {"a definition without actions", [](FakeTaskStore& s) { s.actions.null = true; }, E_POINTER},
      {"a missing action", [](FakeTaskStore& s) { s.action.null = true; }, E_POINTER},
      {"an action that starts no program", [](FakeTaskStore& s) { s.exec = false; }, E_NOINTERFACE},
      {"two actions", [](FakeTaskStore& s) { s.action_count = 2; }, E_INVALIDARG},
      {"no action", [](FakeTaskStore& s) { s.action_count = 0; }, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTaskStore store;
    c.change(store);
    FakeTaskScheduler fakes(store);
    fakes.task.AddRef();
    {
      ScheduledTask task{Com<IRegisteredTask>(&fakes.task)};
      auto path = task.action_path();
      if (c.error == S_OK) {
        ASSERT_TRUE(path) << path.error().full_form();
        EXPECT_EQ(path->wstring(), store.path_value);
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
    EXPECT_EQ(fakes.held(), 0);
  }
}

}  // namespace
}  // namespace tarvo::platform::windows
