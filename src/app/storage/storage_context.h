#pragma once

#include "app/storage/config_state.h"
#include "app/storage/system_settings.h"
#include "core/queue.h"
#include "core/watch.h"
#include "logging/log_command.h"

#include <filesystem>

namespace tarvo::storage {

// What serving a request works with.
struct StorageContext {
  // The program directory: config.bin, and what the first setup checks.
  std::filesystem::path data_dir;
  std::filesystem::path exe_path;
  SystemAccess& system;
  WatchSender<ConfigState> config;
  // The log thread's queue, for switching file logging on after the first setup.
  Sender<LogCommand> log;
};

}  // namespace tarvo::storage
