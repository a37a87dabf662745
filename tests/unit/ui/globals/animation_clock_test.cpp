// The busy arc against steps of the system time. The process's wall clock is the one the test
// moves: this executable's clock_gettime and gettimeofday stand in front of the C library's and
// shift the real-time clock alone, as a time server or the user setting the time would.

#include "run_ui_harness.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariant>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <memory>
#include <sys/time.h>
#include <time.h>

Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

namespace {

constexpr std::int64_t kNsPerSec = 1'000'000'000;
std::atomic<std::int64_t> wall_shift_ns{0};

void shift(timespec* ts) {
  const std::int64_t ns = ts->tv_sec * kNsPerSec + ts->tv_nsec + wall_shift_ns.load();
  ts->tv_sec = static_cast<time_t>(ns / kNsPerSec);
  ts->tv_nsec = static_cast<long>(ns % kNsPerSec);
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) noexcept {
  using Real = int (*)(clockid_t, timespec*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int rc = real(id, ts);
  if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) shift(ts);
  return rc;
}

extern "C" int gettimeofday(timeval* __restrict tv, void* __restrict tz) noexcept {
  using Real = int (*)(timeval*, void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gettimeofday"));
  const int rc = real(tv, tz);
  if (rc == 0) {
    timespec ts{tv->tv_sec, tv->tv_usec * 1000};
    shift(&ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
  }
  return rc;
}

namespace tarvo::ui {
namespace {

TEST(AnimationClock, StepsOfTheSystemTimeLeaveTheArcTurningAtItsPace) {
  ASSERT_TRUE(first_window_of_process());
  int argc = 1;
  char name[] = "animation_clock_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Tarvo\n"
      "Window { width: 40; height: 40; visible: true\n"
      "  readonly property real tick: AnimationClock.tick\n"
      "  function wall() { return Date.now() }\n"
      "  Spinner { indeterminate: true } }",
      QUrl());
  std::unique_ptr<QObject> window(component.create());
  ASSERT_TRUE(window) << component.errorString().toStdString();
  const auto tick = [&] { return window->property("tick").toDouble(); };
  const auto wall = [&] {
    QVariant now;
    QMetaObject::invokeMethod(window.get(), "wall", Q_RETURN_ARG(QVariant, now));
    return now.toDouble();
  };
  ASSERT_TRUE(run_until([&] { return tick() > 0; }, 5000)) << "the arc turns";

  constexpr std::int64_t kHourMs = 3'600'000;
  // Each step moves the wall clock on from the last one; the first goes back to before the
  // arc started.
  const struct {
    const char* what;
    std::int64_t step_ms;
  } steps[] = {{"back an hour", -kHourMs},
               {"forward a day", 24 * kHourMs},
               {"back a year", -8766 * kHourMs}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const double wall_before = wall();
    wall_shift_ns += step.step_ms * 1'000'000;
    const double moved = wall() - wall_before;
    ASSERT_NEAR(moved, static_cast<double>(step.step_ms), 60'000) << "the window sees the step";
    const double before = tick();
    ASSERT_TRUE(run_until([&] { return tick() >= before + 200; }, 5000))
        << "stuck at " << tick() << " from " << before;
    // Frames come late on a loaded machine, but never an hour late.
    EXPECT_LT(tick() - before, 60'000);
  }
}

}  // namespace
}  // namespace tarvo::ui
