#pragma once

#include "core/queue.h"
#include "logging/log_command.h"
#include "ui/globals/log_list.h"

#include <QObject>

#include <optional>

namespace tarvo::ui {

// One log record as a row of the logs page, field for field.
LogRow to_log_row(const LogRecord& record);

// Moves the log thread's updates for the logs page into the model, on the model's event loop
// and without a thread of its own: the queue's first item after a quiet spell posts one turn,
// and that turn applies every update waiting by then, each in order (a record goes on top, a
// snapshot replaces every row). Once the queue has ended the rows stay as they are.
class LogFeed {
 public:
  LogFeed(Receiver<LogViewUpdate> updates, LogRecordModel* model);
  // Stops listening; updates not yet applied are dropped. The model must outlive the feed.
  ~LogFeed();

  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;

 private:
  void apply_waiting();

  LogRecordModel* model_;
  std::optional<Receiver<LogViewUpdate>> updates_;
  // Where the turns are posted; Qt drops what is still posted to it when it goes.
  QObject turns_;
};

// Applies one update on the model's own thread.
void apply_log_update(LogRecordModel& model, LogViewUpdate update);

}  // namespace tarvo::ui
