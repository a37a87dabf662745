/*
 * Applies log updates to the page's model without a waiting thread. The queue's ready hook posts a
 * call to turns_, and apply_waiting() then empties the queue, turning records into rows in queue
 * order. Once the queue reports its end the receiver is dropped.
 */
#include "ui/pages/log_feed.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <utility>

namespace tarvo::ui {

namespace {

QString to_qstring(const SharedText& text) {
  const std::string& s = text.str();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// The level is cast by number, so the record's levels and LogList::Level must keep equal values.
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

LogFeed::LogFeed(Receiver<LogViewUpdate> updates, LogRecordModel* model)
    : model_(model), updates_(std::move(updates)) {
  // The hook only posts. The turn runs on the thread that constructed the feed, which therefore
  // has to be the model's.
  updates_->set_ready_hook([this] {
    QMetaObject::invokeMethod(
        &turns_, [this] { apply_waiting(); }, Qt::QueuedConnection);
  });
}

LogFeed::~LogFeed() {
  // The hook holds this, so it is removed before the members go.
  if (updates_) updates_->set_ready_hook({});
}

void LogFeed::apply_waiting() {
  // A turn posted earlier may still run after the receiver was dropped.
  if (!updates_) return;
  for (LogViewUpdate& update : updates_->take_all()) {
    apply_log_update(*model_, std::move(update));
    // The page deletes the row it dropped later, once this turn is over; a long turn would keep
    // every dropped row of it alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Checked after the loop, so that the updates just taken are applied first.
  if (updates_->ended()) updates_.reset();
}

}  // namespace tarvo::ui
