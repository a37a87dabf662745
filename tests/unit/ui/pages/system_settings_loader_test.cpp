/*
 * Drives a SystemSettingsLoader by hand: its read function only queues the completion in
 * `pending`, and the test decides when and on which thread that completion runs. An answer reaches
 * the AppState through the event loop, so a test must process events before it looks at the
 * record. The loop phase is a plain variable, which lets a test act out an ended loop without
 * ending one.
 */
#include "ui/pages/system_settings_loader.h"

#include "support/log_call_site.h"
#include "support/log_capture.h"
#include "ui/globals/app_state.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace tarvo::ui {
namespace {

using Login = UiSystemSettings::LoginStartState;

class SystemSettingsLoaderTest : public ::testing::Test {
 protected:
  // QCoreApplication keeps referring to argc and argv, so they are members declared before `app`
  // and outlive it.
  int argc = 1;
  char name[16] = "loader_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  AppState state{nullptr};
  // The loader asks for this through a lambda, so a test can change the phase after the loader is
  // built.
  LoopPhase loop_phase = LoopPhase::NotStarted;
  std::vector<std::function<void(SystemSettingsReply)>> pending;
  SystemSettingsLoader* loader = new SystemSettingsLoader(
      [this](std::function<void(SystemSettingsReply)> done) { pending.push_back(std::move(done)); },
      &state, [this] { return loop_phase; });

  // Answers the oldest read from another thread, as the storage thread does.
  void answer(SystemSettingsReply reply) {
    // Removed from the queue before it runs, so a follow-up read started by this answer is the
    // only entry left and the size counts open reads.
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    // The join makes the by-reference captures valid and ensures the completion has run before the
    // events it posted are processed.
    std::thread([&] { done(std::move(reply)); }).join();
    QCoreApplication::processEvents();
  }
};

TEST_F(SystemSettingsLoaderTest, RequestsDuringAReadCostExactlyOneMoreRead) {
  loader->load();
  // Six requests in all: the first starts a read, and the other five are merged into one follow-up
  // that starts only after the first answer.
  for (int i = 0; i < 5; ++i) loader->load();
  ASSERT_EQ(pending.size(), 1u);
  answer(storage::SystemSettings{storage::kNcsiDisabled, storage::kLoginStartOn});
  ASSERT_EQ(pending.size(), 1u);
  answer(storage::SystemSettings{storage::kNcsiProbing, storage::kLoginStartOff});
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(state.system_settings(), (UiSystemSettings{false, true, true, Login::Off}));
  // The follow-up has used up the merged requests, so this request starts a fresh read at once.
  loader->load();
  EXPECT_EQ(pending.size(), 1u);
}

// In these rows the first flag is true only for kNcsiDisabled and the second is false only for
// kNcsiUnreadable, so a failed probe differs from an enabled one. One loader serves all rows, so
// each answer must replace what the row before left.
TEST_F(SystemSettingsLoaderTest, AnswersBecomeTheRecordThePagesRead) {
  const struct {
    storage::SystemSettings read;
    UiSystemSettings shown;
  } cases[] = {
      {{storage::kNcsiDisabled, storage::kLoginStartOn}, {true, true, true, Login::On}},
      {{storage::kNcsiProbing, storage::kLoginStartUnreadable},
       {false, true, true, Login::Unavailable}},
      {{storage::kNcsiUnreadable, storage::kLoginStartOff}, {false, false, true, Login::Off}},
  };
  for (const auto& c : cases) {
    loader->load();
    answer(c.read);
    EXPECT_EQ(state.system_settings(), c.shown);
  }
}

TEST_F(SystemSettingsLoaderTest, FailedReadLeavesOnlyLoadedSet) {
  // Filled in beforehand so that a failure that merely kept the old values would show.
  state.set_system_settings(UiSystemSettings{true, true, true, Login::On});
  loader->load();
  answer(SystemSettingsReply(std::string("存储线程已停止")));
  EXPECT_EQ(state.system_settings(), (UiSystemSettings{false, false, true, Login::NotRead}));
  // A failed answer also ends the read; otherwise this request would be merged into one that never
  // finishes.
  loader->load();
  EXPECT_EQ(pending.size(), 1u);
}

// The first screen asks for a read while the window is built, before the event loop runs.
TEST_F(SystemSettingsLoaderTest, ARequestBeforeTheLoopRunsIsAnsweredOnceItRuns) {
  (void)test_support::take_log_records();
  loader->load();
  ASSERT_EQ(pending.size(), 1u);
  auto done = std::move(pending.front());
  std::thread([&] {
    done(storage::SystemSettings{storage::kNcsiDisabled, storage::kLoginStartOn});
  }).join();
  // The completion has already returned on its thread, yet the record is untouched: the change
  // waits for this thread's event loop.
  EXPECT_EQ(state.system_settings(), UiSystemSettings{});
  QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(state.system_settings(), (UiSystemSettings{true, true, true, Login::On}));
  EXPECT_TRUE(test_support::take_log_records().empty());
}

TEST_F(SystemSettingsLoaderTest, AfterTheLoopHasEndedTheReadEndsWithNothingKnown) {
  (void)test_support::take_log_records();
  // Known values first, so the reset is visible. No events are processed below: the refusal has to
  // take effect inside load() itself.
  state.set_system_settings(UiSystemSettings{true, true, true, Login::On});
  loop_phase = LoopPhase::Ended;
  loader->load();
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(state.system_settings(), (UiSystemSettings{false, false, true, Login::NotRead}));
  const std::vector<LogRecord> logged = test_support::take_log_records();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, LogLevel::Warn);
  EXPECT_EQ(std::string(logged[0].message), "无法读取系统设置");
  EXPECT_EQ(std::string(logged[0].detail), "The event loop was already terminated");
  EXPECT_EQ(std::string(logged[0].source_file), "src\\ui\\pages\\preferences");
  // A log call can span several source lines, so the recorded line only has to fall within the
  // call's range.
  const test_support::LineRange call =
      test_support::log_call_lines("src/ui/pages/system_settings_loader.cpp", "无法读取系统设置");
  EXPECT_GE(logged[0].source_line, call.first);
  EXPECT_LE(logged[0].source_line, call.last);

  // No read is left running: the next request is refused the same way, not kept for later.
  state.set_system_settings(UiSystemSettings{true, true, true, Login::On});
  loader->load();
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(state.system_settings(), (UiSystemSettings{false, false, true, Login::NotRead}));
  EXPECT_EQ(test_support::take_log_records().size(), 1u);
}

TEST_F(SystemSettingsLoaderTest, AnswerAfterTheWindowIsGoneIsDropped) {
  loader->load();
  // The completion is still in `pending` and outlives the loader, so calling it must neither touch
  // the deleted object nor write to the state.
  delete loader;
  answer(storage::SystemSettings{storage::kNcsiDisabled, storage::kLoginStartOn});
  EXPECT_EQ(state.system_settings(), UiSystemSettings{});
}

}  // namespace
}  // namespace tarvo::ui
