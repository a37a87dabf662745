#pragma once

// Driving a running window from inside its event loop.

#include "ui/globals/window_globals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace tarvo::ui {

// Like the program, a process runs the window once: Qt's animation timers do not survive a
// second QApplication, so ctest starts every test in a process of its own. Sets the offscreen
// platform and the software renderer for the first; false for any later one.
inline bool first_window_of_process() {
  static bool ran_before = false;
  if (std::exchange(ran_before, true)) return false;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_QUICK_BACKEND", "software", 1);
  return true;
}

inline QQuickWindow* main_window() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->objectName() == QStringLiteral("MainWindow")) {
      return qobject_cast<QQuickWindow*>(window);
    }
  }
  return nullptr;
}

inline WindowGlobals* globals() { return WindowGlobals::of(qmlEngine(main_window())); }

// Polls on the event loop until `ready` holds, then runs `then`; gives up after `bound_ms` and
// ends the loop so that the test fails instead of hanging.
inline void when(const char* what, std::function<bool()> ready, std::function<void()> then,
                 int bound_ms = 3000, int waited_ms = 0) {
  if (ready()) {
    then();
    return;
  }
  if (waited_ms >= bound_ms) {
    ADD_FAILURE() << "timed out waiting for " << what;
    QCoreApplication::exit(1);
    return;
  }
  QTimer::singleShot(10, qApp, [=] { when(what, ready, then, bound_ms, waited_ms + 10); });
}

// Runs the event loop until `done` holds or `limit_ms` have passed; answers `done`.
inline bool run_until(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit_ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

}  // namespace tarvo::ui
