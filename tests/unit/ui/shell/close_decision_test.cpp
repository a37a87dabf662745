/*
 * Checks the decision whether closing the window hides it or quits. The stored configuration is
 * passed as a function, so the tests can vary its result and also count how often it is read.
 */
#include "ui/shell/close_decision.h"

#include <gtest/gtest.h>

namespace tarvo::ui {
namespace {

using Screen = AppState::Screen;

storage::ConfigState loaded(CloseAction action) {
  Settings settings;
  settings.close_action = action;
  return storage::ConfigState::loaded(settings);
}

storage::ConfigState invalid() {
  return storage::ConfigState::invalid(
      {storage::ConfigLoadError::Kind::Invalid, AppError::message("配置文件已损坏")});
}

TEST(CloseDecision, HidesOnlyWithTrayMainScreenAndStoredHideToTray) {
  const auto hide = loaded(CloseAction::HideToTray);
  const auto quit = loaded(CloseAction::Quit);
  // The first row meets every condition and each later row breaks exactly one, so a wrong result
  // points to the condition that was ignored.
  const struct {
    bool tray;
    Screen screen;
    storage::ConfigState stored;
    bool hides;
  } cases[] = {
      {true, Screen::Main, hide, true},
      {true, Screen::Main, quit, false},
      {true, Screen::Main, storage::ConfigState::not_configured(), false},
      {true, Screen::Main, invalid(), false},
      {false, Screen::Main, hide, false},
      {true, Screen::Setup, hide, false},
      {true, Screen::ConfigError, hide, false},
      {true, Screen::BeforeStart, hide, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "tray " << c.tray << ", screen " << static_cast<int>(c.screen));
    EXPECT_EQ(close_hides_to_tray(c.tray, c.screen, [&] { return c.stored; }), c.hides);
  }
}

TEST(CloseDecision, ReadsTheStoredConfigurationOnlyWhenItCouldHide) {
  int reads = 0;
  const auto stored = [&] {
    ++reads;
    return loaded(CloseAction::HideToTray);
  };
  // Without a tray, or off the main screen, the answer is already settled, so the count must stay
  // at 0 until the third call.
  EXPECT_FALSE(close_hides_to_tray(false, Screen::Main, stored));
  EXPECT_FALSE(close_hides_to_tray(true, Screen::Setup, stored));
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(close_hides_to_tray(true, Screen::Main, stored));
  EXPECT_EQ(reads, 1);
}

TEST(CloseDecision, NoStoredConfigurationQuits) {
  // Here the reader itself is empty, unlike the not_configured() result above, and the decision
  // must still be to quit.
  EXPECT_FALSE(close_hides_to_tray(true, Screen::Main, {}));
}

}  // namespace
}  // namespace tarvo::ui
