#pragma once

#include "core/app_error.h"

namespace tarvo::platform {

// Whether a failed delete may succeed shortly: access denied, or the file is in use.
bool is_file_busy(const AppError& error);

}  // namespace tarvo::platform
