/*
 * Floods the real log page with records and checks that rows and memory stay bounded. A second
 * thread sends bursts into the queue while the main thread turns the event loop, where the feed
 * fills the model and the page draws it. Memory is measured with the list already full, before and
 * after the flood, so the first fill doesn't count as growth.
 */
#include "ui/pages/log_feed.h"
#include "ui/globals/log_list.h"
#include "ui/globals/window_globals.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include "run_ui_harness.h"
#include "support/resident_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Statically linked QML plugins must be imported by name, or "import Tarvo" finds no module.
Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

namespace tarvo::ui {
namespace {

LogViewUpdate numbered(int n) {
  LogRecord r;
  r.time = SharedText("2024/3/9 08:05:07");
  r.level = LogLevel::Info;
  r.message = SharedText("record " + std::to_string(n));
  r.detail = SharedText("detail of the record");
  r.source_file = SharedText("src\\ipc\\server");
  r.source_line = n;
  r.build_id = SharedText("abc1234");
  return LogViewUpdate{LogViewUpdate::Record{std::move(r)}};
}

// Keeps the event loop turning for the whole time, so pending drawing and deferred deletions can
// settle before memory is read.
void run_for(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::string top_message(const LogRecordModel& model) {
  if (model.rowCount() == 0) return {};
  return model.data(model.index(0), LogRecordModel::Message).toString().toStdString();
}

TEST(LogFlood, ThousandsOfRecordsLeaveAHundredRowsAndTheMemoryWhereItWas) {
  // Both must be set before the application and the window exist, as Qt picks its platform and its
  // renderer then. They let the test run without a display or GPU.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_QUICK_BACKEND", "software", 1);
  int argc = 1;
  char name[] = "log_flood_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  LogRecordModel model;
  WindowGlobals::of(&engine)->log_list()->set_entries(&model);
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Tarvo\n"
      "Window { width: 520; height: 350; visible: true\n"
      "  property alias page: page\n"
      "  LogsPage { id: page; anchors.fill: parent } }",
      QUrl());
  std::unique_ptr<QObject> window(component.create());
  ASSERT_TRUE(window) << component.errorString().toStdString();
  auto* page = window->property("page").value<QQuickItem*>();
  ASSERT_TRUE(page);

  auto [tx, rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogFeed feed(std::move(rx), &model);
  // A failed ASSERT inside the lambda leaves only the lambda, so it ends that burst and not the
  // test.
  auto send = [&tx](int from, int count) {
    for (int n = from; n < from + count; ++n) ASSERT_EQ(tx.try_send(numbered(n)), SendStatus::Sent);
  };

  send(0, 100);
  ASSERT_TRUE(run_until([&] { return page->property("row_count").toInt() == 100; }, 10000));
  run_for(300);
  const long before = test_support::resident_kib();

  constexpr int kBursts = 10;
  constexpr int kBurst = 500;
  std::thread flood([&] {
    for (int b = 0; b < kBursts; ++b) {
      send(100 + b * kBurst, kBurst);
      // Spreads the flood over several turns of the loop, so the page has to redraw while more
      // records arrive.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // Numbers 0 to 99 went first, so 10 bursts of 500 end at 100 + 5000 - 1 = 5099.
  const std::string last = "record " + std::to_string(100 + kBursts * kBurst - 1);
  const bool caught_up = run_until([&] { return top_message(model) == last; }, 120000);
  // Joined before the assertion below, because leaving the test with a joinable thread would
  // terminate the process.
  flood.join();
  ASSERT_TRUE(caught_up) << "the page shows " << top_message(model);
  run_for(300);
  const long after = test_support::resident_kib();

  EXPECT_EQ(model.rowCount(), LogRecordModel::kRowLimit);
  EXPECT_EQ(page->property("row_count").toInt(), LogRecordModel::kRowLimit);
  // Row 99 is the oldest one kept: 5099 down to 5000 makes 100 rows.
  EXPECT_EQ(model.data(model.index(99), LogRecordModel::Message).toString().toStdString(),
            "record " + std::to_string(100 + kBursts * kBurst - 100));
  if (test_support::kResidentMemoryTells) {
    // The values are in KiB, so the limit is 16 MiB of growth.
    EXPECT_LT(after - before, 16 * 1024)
        << "resident " << before << " KiB before the flood, " << after << " KiB after it";
  }
}

}  // namespace
}  // namespace tarvo::ui
