#pragma once

#include "core/queue.h"
#include "core/result.h"
#include "logging/log_command.h"

#include <filesystem>
#include <memory>
#include <thread>

namespace tarvo {

struct LogThreadState {
  Receiver<LogCommand> commands;
  Sender<LogViewUpdate> view;
  std::filesystem::path dir;   // the program directory, where log.bin lives
  bool start_enabled = false;  // config.bin was loaded at start
};

// Serves the log queue until it ends; the result is that of the last write attempt.
Status log_thread_main(LogThreadState state);

// The running log thread; whoever holds it joins it at the end.
class LogThreadHandle {
 public:
  LogThreadHandle(LogThreadHandle&&) noexcept = default;
  LogThreadHandle& operator=(LogThreadHandle&&) = delete;
  // A handle dropped without joining leaves the thread to finish on its own.
  ~LogThreadHandle();

  // Waits for the thread to end and takes its result.
  Status join();

 private:
  friend Result<LogThreadHandle> start_log_thread(LogThreadState state);
  LogThreadHandle(std::thread thread, std::shared_ptr<Status> result)
      : thread_(std::move(thread)), result_(std::move(result)) {}

  std::thread thread_;
  std::shared_ptr<Status> result_;
};

// Starts "tarvo-log" running log_thread_main; fails with the system's error when no thread can
// be made.
Result<LogThreadHandle> start_log_thread(LogThreadState state);

}  // namespace tarvo
