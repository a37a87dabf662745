/*
 * Collects log records for tests: the first use builds one capture, which makes an unbounded queue
 * and installs a sender for it, and take_log_records() then empties that queue without blocking,
 * keeping only the Record commands.
 */
#include "support/log_capture.h"

#include "core/queue.h"
#include "logging/log.h"
#include "logging/log_command.h"

#include <cstdlib>
#include <optional>

namespace tarvo::test_support {
namespace {

struct LogCapture {
  LogCapture() {
    auto [tx, rx] = make_queue<LogCommand>(kUnbounded);
    sender.emplace(std::move(tx));
    receiver.emplace(std::move(rx));
    // Installation gets a downgraded sender; `sender` keeps the full one for the whole process.
    if (!install_log_sender(sender->downgrade()).ok()) std::abort();
  }
  std::optional<Sender<LogCommand>> sender;
  std::optional<Receiver<LogCommand>> receiver;
};

LogCapture& capture() {
  static LogCapture* c = new LogCapture();  // the log slot outlives every test
  return *c;
}

}  // namespace

std::vector<LogRecord> take_log_records() {
  std::vector<LogRecord> out;
  for (;;) {
    std::optional<LogCommand> cmd = capture().receiver->try_recv();
    if (!cmd) break;
    if (auto* r = std::get_if<LogCommand::Record>(&cmd->item)) out.push_back(r->record);
  }
  return out;
}

}  // namespace tarvo::test_support
