/*
 * Checks the path of log records from a queue through the feed into the list model. Updates are
 * either one record, which goes on top, or a snapshot, which replaces all rows; the model keeps at
 * most 100. The model tests apply updates directly, while the feed tests send them through a queue
 * and turn the event loop, which has to run before rows appear.
 */
#include "ui/pages/log_feed.h"

#include "core/queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::ui {
namespace {

LogRecord record(const std::string& message, int line = 0) {
  LogRecord r;
  r.time = SharedText("2024/3/9 08:05:07");
  r.level = LogLevel::Warn;
  r.message = SharedText(message);
  r.detail = SharedText("detail");
  r.source_file = SharedText("src\\ui\\pages\\logs");
  r.source_line = line;
  r.build_id = SharedText("abc1234");
  return r;
}

LogViewUpdate one(const std::string& message) {
  return LogViewUpdate{LogViewUpdate::Record{record(message)}};
}

// s0 comes first and becomes the top row, so snapshots are ordered newest first.
LogViewUpdate snapshot(int count) {
  LogViewUpdate::Snapshot s;
  for (int i = 0; i < count; ++i) s.records.push_back(record("s" + std::to_string(i)));
  return LogViewUpdate{std::move(s)};
}

std::vector<std::string> messages(const LogRecordModel& model) {
  std::vector<std::string> out;
  for (int i = 0; i < model.rowCount(); ++i)
    out.push_back(model.data(model.index(i), LogRecordModel::Message).toString().toStdString());
  return out;
}

// What the model told its views, in order.
struct Notifications {
  // The lambdas capture this and are never disconnected, so the model must not signal after this
  // object is gone. Declaring it after the model, and changing the model only while both live,
  // keeps to that.
  explicit Notifications(LogRecordModel& model) {
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
          seen.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
        });
    QObject::connect(
        &model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
          seen.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
        });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { seen.push_back("reset"); });
  }
  std::vector<std::string> seen;
};

// The oldest row is removed before the new one is inserted, so views never see 101 rows. From s0
// to s99, s99 goes and s98 becomes the last.
TEST(LogRecordModel, RecordGoesOnTopAndTheHundredthFirstDropsTheOldest) {
  LogRecordModel model;
  apply_log_update(model, snapshot(100));
  Notifications n(model);
  apply_log_update(model, one("new"));
  EXPECT_EQ(n.seen, (std::vector<std::string>{"remove 99-99", "insert 0-0"}));
  const std::vector<std::string> m = messages(model);
  ASSERT_EQ(m.size(), 100u);
  EXPECT_EQ(m.front(), "new");
  EXPECT_EQ(m[1], "s0");
  EXPECT_EQ(m.back(), "s98");
}

TEST(LogRecordModel, SnapshotReplacesEverythingAtOnce) {
  LogRecordModel model;
  apply_log_update(model, one("a"));
  apply_log_update(model, one("b"));
  Notifications n(model);
  apply_log_update(model, snapshot(3));
  EXPECT_EQ(n.seen, (std::vector<std::string>{"reset"}));
  EXPECT_EQ(messages(model), (std::vector<std::string>{"s0", "s1", "s2"}));
  apply_log_update(model, snapshot(0));
  EXPECT_EQ(model.rowCount(), 0);
  // A snapshot above the limit is cut as well: 150 records leave 100 rows.
  apply_log_update(model, snapshot(150));
  EXPECT_EQ(model.rowCount(), LogRecordModel::kRowLimit);
}

TEST(LogRecordModel, RowCarriesEveryFieldUnchanged) {
  LogRecordModel model;
  apply_log_update(model, LogViewUpdate{LogViewUpdate::Record{record("m", 42)}});
  const QModelIndex i = model.index(0);
  const QHash<int, QByteArray> roles = model.roleNames();
  // Looks the role number up by its name, so the names that QML delegates bind to are checked too.
  auto role = [&](const char* name) { return model.data(i, roles.key(name)); };
  EXPECT_EQ(role("time").toString(), QStringLiteral("2024/3/9 08:05:07"));
  EXPECT_EQ(role("level").toInt(), 1);
  EXPECT_EQ(role("message").toString(), QStringLiteral("m"));
  EXPECT_EQ(role("detail").toString(), QStringLiteral("detail"));
  EXPECT_EQ(role("file").toString(), QStringLiteral("src\\ui\\pages\\logs"));
  EXPECT_EQ(role("line").toInt(), 42);
  EXPECT_EQ(role("build_id").toString(), QStringLiteral("abc1234"));
}

// Turns the event loop in slices of up to 20 ms for about 5 seconds. The condition is tested once
// more at the end, so one met in the last slice still counts.
bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Linux lists one entry per thread of the process in this directory.
int thread_count() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// Counts the calls posted to objects of the event loop.
struct PostedCalls : QObject {
  // Queued calls arrive as MetaCall events. Returning false lets the event go on to its receiver;
  // true would swallow the feed's own call.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
  int count = 0;
};

TEST(LogFeed, HasNoThreadAndAppliesABurstInOneTurn) {
  int argc = 1;
  char name[] = "log_feed_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  PostedCalls posted;
  // A filter on the application object sees the events of all objects in the main thread, so the
  // feed's calls are counted whatever object receives them.
  app.installEventFilter(&posted);
  // Declared before the feed, which keeps a pointer to it, so the model is destroyed later.
  LogRecordModel model;
  auto [tx, rx] = make_queue<LogViewUpdate>(kUnbounded);
  const int threads_before = thread_count();
  LogFeed feed(std::move(rx), &model);
  EXPECT_EQ(thread_count(), threads_before);

  // Idle, the feed posts nothing at all.
  QCoreApplication::processEvents();
  EXPECT_EQ(posted.count, 0);
  std::thread([&tx] {
    // The thread is joined before the loop turns, so all 250 records are waiting by then. They
    // must cost one posted call, and the newest 100 remain: r249 down to r150.
    for (int i = 0; i < 250; ++i) tx.try_send(one("r" + std::to_string(i)));
  }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(posted.count, 1);
  EXPECT_EQ(model.rowCount(), 100);
  EXPECT_EQ(messages(model).front(), "r249");
  EXPECT_EQ(messages(model).back(), "r150");

  // Once drained, the feed must post again for the next record, or later ones would never show.
  tx.try_send(one("later"));
  QCoreApplication::processEvents();
  EXPECT_EQ(posted.count, 2);
  EXPECT_EQ(messages(model).front(), "later");
}

// The order of the queue decides the result: "before" is replaced by s0 and s1, then "after" goes
// on top, giving three rows.
TEST(LogFeed, CarriesTheQueueIntoTheModelAndEndsWithTheQueue) {
  int argc = 1;
  char name[] = "log_feed_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  LogRecordModel model;
  auto [tx, rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogFeed feed(std::move(rx), &model);
  tx.try_send(one("before"));
  tx.try_send(snapshot(2));
  tx.try_send(one("after"));
  ASSERT_TRUE(wait_until([&] { return model.rowCount() == 3; }));
  EXPECT_EQ(messages(model), (std::vector<std::string>{"after", "s0", "s1"}));
  { auto gone = std::move(tx); }
  // The sender is gone by now; the end of the queue must not clear the rows already shown.
  QCoreApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 3);
}

}  // namespace
}  // namespace tarvo::ui
