// The real main window shown by the start-up code on the offscreen platform.

#include "ui/globals/system_theme.h"
#include "ui/globals/window_event_state.h"
#include "ui/globals/window_globals.h"
#include "ui/shell/window_shell.h"

#include "support/log_capture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The QML modules are static plugins, so they have to be imported by name to be linked in and
// registered. The macros declare global symbols and therefore stand outside the namespace.
Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

namespace tarvo::ui {
namespace {

// One application serves all the tests of the process, built at first use and never deleted. The
// two variables must be set before the constructor reads them, and argc and argv are static
// because QGuiApplication keeps referring to them.
QGuiApplication& application() {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    static int argc = 1;
    static char name[] = "tarvo";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

// Gives each test its own engine, main window and shell on the shared application. A failed
// assertion in SetUp keeps the test body from running, so the bodies may use the pointers
// unchecked. The window is a root object of the engine and goes away with it.
class WindowStartup : public testing::Test {
 protected:
  void SetUp() override {
    application();
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    globals_ = WindowGlobals::of(engine_.get());
    engine_->load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvo/MainWindow.qml")));
    ASSERT_FALSE(engine_->rootObjects().isEmpty());
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    ASSERT_NE(window_, nullptr);
    shell_ = new WindowShell(window_, globals_, {});
  }

  // The same halving that the placement code is expected to do: on an 800 x 800 screen a 520 x 350
  // window belongs at (140, 225).
  QPoint centre_of_screen(QSize size) const {
    const QRect screen = window_->screen()->geometry();
    return screen.topLeft() +
           QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
  }

  std::unique_ptr<QQmlApplicationEngine> engine_;
  WindowGlobals* globals_ = nullptr;
  QQuickWindow* window_ = nullptr;
  WindowShell* shell_ = nullptr;
};

TEST_F(WindowStartup, TheFirstShowIsCentredAtTheFirstSize) {
  shell_->show_startup_window(false);
  ASSERT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->size(), QSize(520, 350));
  EXPECT_EQ(window_->frameGeometry().topLeft(), centre_of_screen(QSize(520, 350)));
}

TEST_F(WindowStartup, AHiddenStartShownFromTheTrayHasTheFirstSize) {
  shell_->set_tray_available(true);
  shell_->show_startup_window(true);
  EXPECT_FALSE(window_->isVisible());
  shell_->show_main_window();
  ASSERT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->size(), QSize(520, 350));
}

// A press of the move area of a maximised window starts no move by itself, so the double-click
// arrives and restores the window.
TEST_F(WindowStartup, ADoubleClickOnTheMoveAreaRestoresAMaximisedWindow) {
  shell_->show_startup_window(false);
  window_->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return globals_->window_event_state()->maximized(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  // Half way across and 17 px above the bottom edge, so the point follows the size the window has
  // once maximised.
  const QPoint margin(window_->width() / 2, window_->height() - 17);
  QTest::mouseClick(window_, Qt::LeftButton, {}, margin);
  QTest::mouseDClick(window_, Qt::LeftButton, {}, margin);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->visibility() != QWindow::Maximized; }));
  EXPECT_FALSE(globals_->window_event_state()->maximized());
}

// The system's animation switch (Windows) is read when the window becomes active, so a change
// of it takes effect at the next activation; the transitions follow it.
TEST_F(WindowStartup, TheAnimationSwitchIsReadAgainWhenTheWindowBecomesActive) {
  bool animations = true;
  // The reader holds the local by reference: flipping `animations` later changes what the next
  // reading finds, with no new reader installed.
  globals_->system_theme()->set_reader([&animations] {
    SystemTheme::Report report;
    report.animations = animations;
    return report;
  });
  // A small QML object bound to Motion.enabled, so the test sees the value that the transitions
  // see and not just the C++ side.
  QQmlComponent reader(engine_.get());
  reader.setData("import QtQml\nimport Tarvo\nQtObject { property bool enabled: Motion.enabled }",
                 QUrl());
  const std::unique_ptr<QObject> motion(reader.create());
  ASSERT_NE(motion, nullptr) << reader.errorString().toStdString();
  shell_->show_startup_window(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isActive(); }));
  EXPECT_TRUE(motion->property("enabled").toBool());

  // Flipped while the window is active. Activating another window must leave the old value in
  // place, which shows that losing the focus reads nothing; only coming back does.
  animations = false;
  QWindow other;
  other.show();
  other.requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActive(); }));
  EXPECT_TRUE(globals_->system_theme()->animations()) << "read when the window lost focus";
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isActive(); }));
  EXPECT_FALSE(globals_->system_theme()->animations());
  EXPECT_FALSE(motion->property("enabled").toBool());
}

// Runs the event loop until something ends it; a loop that nothing ends fails after `limit`.
int run_loop(std::chrono::milliseconds limit) {
  QTimer bound;
  bound.setSingleShot(true);
  // Exit code 1 tells a timeout from a regular quit, which ends the loop with 0.
  QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  bound.start(limit);
  return QGuiApplication::exec();
}

// A second start's activation and a close can arrive while the window is still being built.
TEST_F(WindowStartup, ActivationAndQuitAskedBeforeTheLoopRunsHappenOnceItRuns) {
  (void)test_support::take_log_records();
  // Both requests come before the loop runs and must be kept, not dropped: nothing is shown yet,
  // and once the phase is Running the loop both shows the window and ends.
  shell_->schedule_window_activation();
  shell_->handle_window_close();
  EXPECT_FALSE(window_->isVisible());
  shell_->set_loop_phase(LoopPhase::Running);
  // 0 means the kept quit ended the loop, not the limit of 20 seconds.
  EXPECT_EQ(run_loop(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(test_support::take_log_records().empty());
}

TEST_F(WindowStartup, AfterTheLoopHasEndedActivationAndQuitAreRefused) {
  (void)test_support::take_log_records();
  shell_->set_loop_phase(LoopPhase::Ended);
  shell_->schedule_window_activation();
  shell_->handle_window_close();
  EXPECT_FALSE(shell_->quit_loop());
  // Delivers whatever might have been posted, so an activation queued in spite of the refusal
  // would show the window here.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window_->isVisible());
  const std::vector<LogRecord> logged = test_support::take_log_records();
  // Three calls leave two records, in the order of the calls. Fatal, because the lines below index
  // into the list.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(std::string(logged[0].message), "无法安排窗口激活");
  EXPECT_EQ(std::string(logged[1].message), "无法退出应用");
  for (const LogRecord& r : logged) {
    EXPECT_EQ(r.level, LogLevel::Error);
    EXPECT_EQ(std::string(r.detail), "The event loop was already terminated");
    EXPECT_EQ(std::string(r.source_file), "src\\ui\\window\\visibility");
  }
}

}  // namespace
}  // namespace tarvo::ui
