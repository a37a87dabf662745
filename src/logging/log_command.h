#pragma once

#include "logging/log_record.h"

#include <variant>
#include <vector>

namespace tarvo {

// Items of the log queue, from every thread to the log thread.
struct LogCommand {
  // Keep, forward and write one record.
  struct Record {
    LogRecord record;
  };
  // Switch file logging on now.
  struct EnableFile {};
  // Stop taking new items, finish the queued ones, end.
  struct Close {};

  std::variant<Record, EnableFile, Close> item;
};

// Items of the queue from the log thread to the logs page.
struct LogViewUpdate {
  struct Record {
    LogRecord record;
  };
  // Every kept record, newest first; replaces the whole list.
  struct Snapshot {
    std::vector<LogRecord> records;
  };

  std::variant<Record, Snapshot> item;
};

inline constexpr std::size_t kLogQueueCapacity = 128;

}  // namespace tarvo
