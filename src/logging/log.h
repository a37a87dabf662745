#pragma once

#include "core/queue.h"
#include "core/result.h"
#include "logging/log_command.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// The set-once place where the log queue's weak sending side is published.
class LogSlot {
 public:
  LogSlot() = default;
  LogSlot(const LogSlot&) = delete;
  LogSlot& operator=(const LogSlot&) = delete;
  ~LogSlot();

  // Fails with "日志线程已经启动" when a sender is already installed.
  Status install(WeakSender<LogCommand> sender);
  // Queues the record without waiting, or prints it on the console and drops it.
  void deliver(LogRecord record);

  // The one the whole process logs through; never destroyed, so threads still logging at
  // exit find it intact.
  static LogSlot& process();

 private:
  std::atomic<WeakSender<LogCommand>*> sender_{nullptr};
};

Status install_log_sender(WeakSender<LogCommand> sender);

// The record as it is built at the call: local time, build id, truncated valid UTF-8 texts.
LogRecord make_log_record(LogLevel level, std::string message, std::string detail,
                          std::string_view source_file, std::uint32_t source_line);

// Records one event; never waits and never fails. `source_file` is the call site's module in
// backslash form (e.g. "src\\app\\mod") and `source_line` the line recorded with it.
void log_message(LogLevel level, std::string message, std::string detail,
                 std::string_view source_file, std::uint32_t source_line);
void log_message(LogLevel level, std::string message, std::string_view source_file,
                 std::uint32_t source_line);

}  // namespace tarvo
