#pragma once

#include "app/app_services.h"

#include <chrono>

namespace tarvo {

struct ShutdownResult {
  std::uint8_t exit_code = 0;
  PrimaryInstance primary;  // handed back by the storage thread, released last
};

// Stops the pipe server, the scheduler and the `execute` check, dismisses the credential store's
// prompts, stops the storage thread and then the runtime; the exit code, or the first error that
// matters.
Result<ShutdownResult> shutdown_background_services(
    AppServices services, std::optional<TaskHandle<std::uint8_t>> execute_check,
    std::chrono::milliseconds storage_limit = std::chrono::seconds(3));

}  // namespace tarvo
