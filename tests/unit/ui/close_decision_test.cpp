/*
 * Checks whether closing the window hides it to the tray or quits. Hiding needs a tray, screen 2
 * and a loaded configuration that asks for it. The configuration comes through a callback, so a
 * test can also see whether it was read.
 */
#include "ui/close_decision.h"

#include <gtest/gtest.h>

namespace tarvo::ui {
namespace {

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
  const struct {
    bool tray;
    int screen;
    storage::ConfigState stored;
    bool hides;
  } cases[] = {
      {true, 2, hide, true},
      {true, 2, quit, false},
      {true, 2, storage::ConfigState::not_configured(), false},
      {true, 2, invalid(), false},
      {false, 2, hide, false},
      {true, 1, hide, false},
      {true, 3, hide, false},
      {true, 0, hide, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tray " << c.tray << ", screen " << c.screen);
    EXPECT_EQ(close_hides_to_tray(c.tray, c.screen, [&] { return c.stored; }), c.hides);
  }
}

// A missing tray or another screen settles the answer alone, so the count stays 0 until both
// conditions hold.
TEST(CloseDecision, ReadsTheStoredConfigurationOnlyWhenItCouldHide) {
  int reads = 0;
  const auto stored = [&] {
    ++reads;
    return loaded(CloseAction::HideToTray);
  };
  EXPECT_FALSE(close_hides_to_tray(false, 2, stored));
  EXPECT_FALSE(close_hides_to_tray(true, 1, stored));
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(close_hides_to_tray(true, 2, stored));
  EXPECT_EQ(reads, 1);
}

// An empty callback is accepted and means quit, even with a tray and screen 2.
TEST(CloseDecision, NoStoredConfigurationQuits) { EXPECT_FALSE(close_hides_to_tray(true, 2, {})); }

}  // namespace
}  // namespace tarvo::ui
