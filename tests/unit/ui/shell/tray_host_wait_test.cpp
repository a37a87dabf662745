// A start while no tray host runs yet: the real window waits for the host, which a stand-in
// tray starts when the test says; the icon is made then, or its making fails, or no host comes
// and the run tells of the missing tray once, when the wait is over or when it ends first.

#include "run_ui_fakes.h"
#include "run_ui_harness.h"

#include "support/log_capture.h"
#include "ui/shell/tray_app_handler.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::ui {
namespace {

using namespace std::chrono_literals;

// A tray whose host starts only on `host_starts`.
class LateHostTray : public TrayService {
 public:
  explicit LateHostTray(bool making_fails) : making_fails_(making_fails) {}

  Status create(std::function<void(std::string_view id)>, std::function<void()>) override {
    if (!host_) return AppError::io(IoKind::NotFound, "system tray is not available");
    if (making_fails_) return AppError::message("the icon window cannot be made");
    made_ = true;
    return {};
  }
  bool follow_hosts(std::function<void()> changed) override {
    changed_ = std::move(changed);
    return true;
  }

  void host_starts() {
    host_ = true;
    if (changed_) changed_();
  }
  bool made() const { return made_; }

 private:
  bool making_fails_;
  bool host_ = false;
  bool made_ = false;
  std::function<void()> changed_;
};

std::vector<std::string> tray_records() {
  std::vector<std::string> details;
  for (const LogRecord& r : test_support::take_log_records()) {
    if (r.message.str() == "无法创建系统托盘") details.push_back(r.detail.str());
  }
  return details;
}

bool shown() { return main_window() && main_window()->isVisible(); }

struct Seen {
  bool shown_before_host = true;
  bool shown_after_host = true;
  bool made = false;
  std::vector<std::string> records_after_host;
  bool closed_to_tray = false;
  // Logged once the loop had ended.
  std::vector<std::string> records_at_end;
};

// A hidden start; the host starts after a moment, well inside the wait.
Seen run_hidden_start(bool making_fails) {
  Seen seen;
  test_support::take_log_records();
  UiOptions o({StartScreen::Main{true, {}}});
  Settings settings;
  settings.close_action = CloseAction::HideToTray;
  o.stored_config = [settings] { return storage::ConfigState::loaded(settings); };
  LateHostTray* tray = nullptr;
  o.make_tray = [&tray, making_fails] {
    auto made = std::make_unique<LateHostTray>(making_fails);
    tray = made.get();
    return made;
  };
  o.start_system_events = [&] {
    QTimer::singleShot(300, qApp, [&] {
      seen.shown_before_host = shown();
      tray->host_starts();
      seen.made = tray->made();
      QTimer::singleShot(300, qApp, [&] {
        seen.shown_after_host = shown();
        seen.records_after_host = tray_records();
        if (!seen.made) {
          QCoreApplication::exit(0);
          return;
        }
        // Shown and closed, it goes back to the tray and the loop runs on.
        main_window()->show();
        main_window()->close();
        QTimer::singleShot(100, qApp, [&] {
          seen.closed_to_tray = !shown();
          QCoreApplication::exit(0);
        });
      });
    });
    return std::vector<KeepAlive>{};
  };
  EXPECT_TRUE(run_ui(std::move(o)));
  seen.records_at_end = tray_records();
  return seen;
}

struct Told {
  std::vector<std::string> while_running;
  std::vector<std::string> at_end;
};

// A start that no tray host ever joins, ended by the test after `run_for`.
Told run_without_host(bool hidden, std::chrono::milliseconds run_for) {
  Told told;
  test_support::take_log_records();
  UiOptions o({StartScreen::Main{hidden, {}}});
  o.make_tray = [] { return std::make_unique<LateHostTray>(false); };
  o.start_system_events = [&] {
    QTimer::singleShot(run_for, qApp, [&] {
      told.while_running = tray_records();
      QCoreApplication::exit(0);
    });
    return std::vector<KeepAlive>{};
  };
  EXPECT_TRUE(run_ui(std::move(o)));
  told.at_end = tray_records();
  return told;
}

const std::vector<std::string> kNoHost{"system tray is not available"};

class TrayHostWait : public testing::Test {
 protected:
  void SetUp() override {
    if (!first_window_of_process()) GTEST_SKIP() << "run this test in a process of its own";
  }
};

TEST_F(TrayHostWait, AHostThatComesInTimeGetsTheIconAndTheWindowIsNeverShown) {
  const Seen seen = run_hidden_start(false);
  EXPECT_FALSE(seen.shown_before_host);
  EXPECT_TRUE(seen.made);
  EXPECT_FALSE(seen.shown_after_host);
  EXPECT_TRUE(seen.records_after_host.empty());
  EXPECT_TRUE(seen.closed_to_tray);
  EXPECT_TRUE(seen.records_at_end.empty());
}

// A failure to make the icon for a host that runs is no host still to come: told at once.
TEST_F(TrayHostWait, AnIconThatCannotBeMadeForTheHostIsLoggedAtOnce) {
  const Seen seen = run_hidden_start(true);
  EXPECT_FALSE(seen.shown_before_host);
  EXPECT_FALSE(seen.made);
  EXPECT_EQ(seen.records_after_host, std::vector<std::string>{"the icon window cannot be made"});
  EXPECT_TRUE(seen.records_at_end.empty());
}

TEST_F(TrayHostWait, ARunThatEndsInsideTheWaitTellsOfTheMissingTrayOnceAtItsEnd) {
  const Told told = run_without_host(false, 500ms);
  EXPECT_TRUE(told.while_running.empty());
  EXPECT_EQ(told.at_end, kNoHost);
}

TEST_F(TrayHostWait, ARunThatEndsAfterTheWaitTellsOfTheMissingTrayOnlyWhenTheWaitIsOver) {
  const Told told = run_without_host(true, TrayAppHandler::kHostWait + 1s);
  EXPECT_EQ(told.while_running, kNoHost);
  EXPECT_TRUE(told.at_end.empty());
}

}  // namespace
}  // namespace tarvo::ui
