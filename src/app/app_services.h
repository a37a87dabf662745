#pragma once

#include "app/primary_instance.h"
#include "app/reconnect/reconnect_handle.h"
#include "app/storage/storage_handle.h"
#include "core/queue.h"
#include "core/runtime.h"
#include "core/task.h"
#include "core/watch.h"

#include <memory>
#include <optional>

namespace tarvo {

// What start-up hands to the window and then to the shutdown sequence.
struct AppServices {
  std::unique_ptr<Runtime> runtime;
  Receiver<Result<PrimaryInstance>> storage_exit;
  storage::StorageHandle storage;
  PrimaryInstance primary;
  std::optional<WatchSender<std::uint8_t>> auto_check_switch;
  TaskHandle<void> scheduler;
  reconnect::ReconnectHandle reconnect;
};

}  // namespace tarvo
