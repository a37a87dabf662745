/*
 * Checks the tray code on Qt's offscreen platform, where no tray host exists. The menu's actions
 * hand string ids to a callback, and creating the tray icon there gives back an error instead of
 * ending the process. Each test sets the platform variable first, because the QApplication it then
 * builds reads it in its constructor.
 */
#include "ui/shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QIcon>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarvo::ui {
namespace {

TEST(TrayMenu, OpenAboveQuitEachReportingItsId) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "tarvo_ui_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  std::vector<std::string> chosen;
  const auto menu = make_tray_menu([&](std::string_view id) { chosen.emplace_back(id); });
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("显示窗口"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("退出"));
  for (QAction* action : actions) {
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->shortcut().isEmpty());
  }
  // Triggered against the menu's order, so the recorded ids can only match if each action reports
  // its own.
  actions[1]->trigger();
  actions[0]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"quit", "open"}));
}

TEST(TrayMenu, NoTrayHostIsAFailureNotACrash) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "tarvo_ui_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  const auto tray = make_system_tray(QIcon(QStringLiteral(":/tarvo/app_icon.png")));
  int events = 0;
  const Status made = tray->create([&](std::string_view) { ++events; }, [&] { ++events; });
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().short_form(), "system tray is not available");
  // Both callbacks share one counter, so zero covers the two of them.
  EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace tarvo::ui
