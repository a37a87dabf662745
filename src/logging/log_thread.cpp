/*
 * Runs the log queue on a thread of its own, which alone owns the LogFile, so the file's state
 * needs no mutex. Commands are handled one at a time in the order received. The final status
 * travels through a shared object that the thread fills and join() reads.
 */
#include "logging/log_thread.h"

#include "logging/log_file.h"
#include "platform/console.h"
#include "platform/thread_name.h"

#include <system_error>
#include <type_traits>

namespace tarvo {

namespace {

// Printed rather than logged: a log record about the log would loop.
void print_write_failure(const Status& written) {
  if (!written) platform::console_println("无法写入日志\n" + written.error().full_form());
}

}  // namespace

Status log_thread_main(LogThreadState state) {
  LogFile file(std::move(state.dir), std::move(state.view));
  if (state.start_enabled) print_write_failure(file.open());
  for (;;) {
    auto command = state.commands.recv_blocking();
    if (!command) break;
    std::visit(
        [&](auto&& item) {
          using Item = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, LogCommand::Record>) {
            file.keep(std::move(item.record));
            print_write_failure(file.append());
          } else if constexpr (std::is_same_v<Item, LogCommand::EnableFile>) {
            print_write_failure(file.open());
          } else {
            // Closing does not leave the loop; that happens once recv_blocking() yields nothing.
            state.commands.close();
          }
        },
        command->item);
  }
  // A last try for records that earlier writes left pending.
  return file.append();
}

LogThreadHandle::~LogThreadHandle() {
  // Destroying a joinable std::thread would call std::terminate. A moved-from handle is not
  // joinable and is skipped.
  if (thread_.joinable()) thread_.detach();
}

Status LogThreadHandle::join() {
  // The result may be read only after the join, which orders the thread's write before it. It is
  // moved out, so join() is for one call.
  thread_.join();
  return std::move(*result_);
}

Result<LogThreadHandle> start_log_thread(LogThreadState state) {
  // Shared, so that a detached thread still has a valid place for its result after the handle is
  // gone.
  auto result = std::make_shared<Status>();
  try {
    std::thread thread([state = std::move(state), result]() mutable {
      platform::set_current_thread_name("tarvo-log");
      *result = log_thread_main(std::move(state));
    });
    return LogThreadHandle(std::move(thread), std::move(result));
  } catch (const std::system_error& e) {
    return AppError::os(e.code());
  }
}

}  // namespace tarvo
