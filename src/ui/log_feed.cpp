/*
 * Carries log updates from a queue to the logs page's model by means of a dedicated thread. run()
 * waits on the queue in short slices and posts each update as a queued call to the model's thread,
 * where apply_log_update() changes the rows; the waiting thread never changes them itself.
 * Destruction raises stopping_ and joins the thread, so it may block until the current slice ends.
 */
#include "ui/log_feed.h"

#include "platform/thread_name.h"

#include <QMetaObject>

#include <chrono>
#include <memory>
#include <utility>

namespace tarvo::ui {

namespace {

QString to_qstring(const SharedText& text) {
  const std::string& s = text.str();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// How often the waiting thread looks whether the window is closing.
constexpr std::chrono::milliseconds kStopCheck{200};

}  // namespace

LogRow to_log_row(const LogRecord& record) {
  return LogRow{to_qstring(record.time),        static_cast<LogList::Level>(record.level),
                to_qstring(record.message),     to_qstring(record.detail),
                to_qstring(record.source_file), record.source_line,
                to_qstring(record.build_id)};
}

void apply_log_update(LogRecordModel& model, LogViewUpdate update) {
  if (auto* one = std::get_if<LogViewUpdate::Record>(&update.item)) {
    model.insert_newest(to_log_row(one->record));
    return;
  }
  const auto& all = std::get<LogViewUpdate::Snapshot>(update.item).records;
  std::vector<LogRow> rows;
  rows.reserve(all.size());
  for (const LogRecord& r : all) rows.push_back(to_log_row(r));
  model.reset_rows(std::move(rows));
}

// thread_ is declared last, so model_ and stopping_ are initialised before run() can use them.
LogFeed::LogFeed(Receiver<LogViewUpdate> updates, LogRecordModel* model)
    : model_(model), thread_([this, rx = std::move(updates)]() mutable { run(std::move(rx)); }) {}

LogFeed::~LogFeed() {
  stopping_ = true;
  thread_.join();
}

void LogFeed::run(Receiver<LogViewUpdate> updates) {
  platform::set_current_thread_name("logs page");
  while (!stopping_) {
    std::optional<LogViewUpdate> update;
    // Waits at most 200 ms, so that stopping_ is looked at again even while the queue stays
    // silent.
    const RecvStatus status = updates.recv_blocking_for(kStopCheck, update);
    if (status == RecvStatus::Ended) break;
    if (status == RecvStatus::TimedOut) continue;
    // The shared pointer lets the posted lambda be copied without copying the update.
    auto shared = std::make_shared<LogViewUpdate>(std::move(*update));
    QMetaObject::invokeMethod(
        model_, [model = model_, shared] { apply_log_update(*model, std::move(*shared)); },
        Qt::QueuedConnection);
  }
  updates.close();
}

}  // namespace tarvo::ui
