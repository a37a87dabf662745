#pragma once

#include "core/queue.h"
#include "logging/log_command.h"
#include "ui/log_list.h"

#include <atomic>
#include <thread>

namespace tarvo::ui {

// One log record as a row of the logs page, field for field.
LogRow to_log_row(const LogRecord& record);

// Moves the log thread's updates for the logs page into the model: a record goes on top, a
// snapshot replaces every row. A thread of its own waits on the queue and hands each update to
// the model's event loop; the rows stay as they are once the queue has ended.
class LogFeed {
 public:
  LogFeed(Receiver<LogViewUpdate> updates, LogRecordModel* model);
  // Stops waiting. The model must outlive the feed; updates not yet applied when the model
  // goes are dropped with it.
  ~LogFeed();

  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;

 private:
  void run(Receiver<LogViewUpdate> updates);

  LogRecordModel* model_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Applies one update on the model's own thread.
void apply_log_update(LogRecordModel& model, LogViewUpdate update);

}  // namespace tarvo::ui
