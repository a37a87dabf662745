#pragma once

#include "app/app_services.h"
#include "update/staged_update.h"

#include <chrono>
#include <optional>

namespace tarvo {

// The end of a run once the window (or the `execute` check) is done: stops the background
// services, then installs the staged update, if any. The result is the shutdown's error, else
// the held error of the run, else 0 after an install that started the new version, else the
// shutdown's exit code. The instance lock goes last, after the install.
Result<std::uint8_t> finish_run(AppServices services,
                                std::optional<TaskHandle<std::uint8_t>> execute_check,
                                std::optional<AppError> held,
                                std::optional<update::StagedUpdate> staged,
                                std::chrono::milliseconds storage_limit = std::chrono::seconds(3));

}  // namespace tarvo
