/*
 * Builds log records at the call and hands them to the log queue through a process-wide slot.
 * log_message makes the record and LogSlot::deliver tries to queue it; before a sender is
 * installed, or when the queue does not take the record, it is printed on the console instead. The
 * slot's atomic pointer is the only state the logging threads share here.
 */
#include "logging/log.h"

#include "platform/console.h"
#include "platform/local_time.h"

#include <tarvo/build_settings.h>

#include <chrono>

namespace tarvo {
namespace {

void print_fallback(const LogRecord& record) {
  std::string line = record.time.str();
  line += ' ';
  line += log_level_text(record.level);
  line += ' ';
  line += record.message.str();
  if (!record.detail.empty()) {
    line += '\n';
    line += record.detail.str();
  }
  platform::console_println(line);
}

}  // namespace

LogSlot::~LogSlot() { delete sender_.load(); }

Status LogSlot::install(WeakSender<LogCommand> sender) {
  auto* fresh = new WeakSender<LogCommand>(std::move(sender));
  WeakSender<LogCommand>* expected = nullptr;
  // Only the first install swaps the null pointer out; a later one frees its own copy and fails.
  // The release half of the exchange pairs with the acquire load in deliver, so a thread that sees
  // the pointer also sees the finished WeakSender. It stays in place until the destructor, which
  // lets deliver use it without a lock.
  if (!sender_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return AppError::message("日志线程已经启动");
  }
  return {};
}

void LogSlot::deliver(LogRecord record) {
  const WeakSender<LogCommand>* weak = sender_.load(std::memory_order_acquire);
  if (weak) {
    if (auto sender = weak->upgrade()) {
      LogCommand command{LogCommand::Record{std::move(record)}};
      if (sender->try_send(std::move(command)) == SendStatus::Sent) return;
      // A refused item is left untouched, so the record is still whole.
      record = std::move(
          std::get<LogCommand::Record>(command.item).record);  // NOLINT(bugprone-use-after-move)
    }
  }
  print_fallback(record);
}

LogSlot& LogSlot::process() {
  static LogSlot* const slot = new LogSlot;
  return *slot;
}

Status install_log_sender(WeakSender<LogCommand> sender) {
  return LogSlot::process().install(std::move(sender));
}

LogRecord make_log_record(LogLevel level, std::string message, std::string detail,
                          std::string_view source_file, std::uint32_t source_line) {
  const auto now = std::chrono::system_clock::now();
  LogRecord record;
  // Time and offset come from the same instant, so a change of the local offset between two clock
  // reads cannot mismatch them.
  record.time = SharedText(format_log_time(now, platform::local_utc_offset(now)));
  record.level = level;
  // Repair comes before truncation, so the cut is made on valid UTF-8 and the limit applies to the
  // repaired text.
  record.message = SharedText(truncate_log_text(to_valid_utf8(std::move(message))));
  record.detail = SharedText(truncate_log_text(to_valid_utf8(std::move(detail))));
  record.source_file = SharedText(std::string(source_file));
  record.source_line = static_cast<std::int32_t>(source_line);
  record.build_id = SharedText(build::build_id);
  return record;
}

void log_message(LogLevel level, std::string message, std::string detail,
                 std::string_view source_file, std::uint32_t source_line) {
  LogSlot::process().deliver(
      make_log_record(level, std::move(message), std::move(detail), source_file, source_line));
}

void log_message(LogLevel level, std::string message, std::string_view source_file,
                 std::uint32_t source_line) {
  log_message(level, std::move(message), std::string(), source_file, source_line);
}

}  // namespace tarvo
