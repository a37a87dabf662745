#pragma once

#include <filesystem>

#include "core/result.h"

namespace tarvo::platform {

// Starts `exe` as a new process without arguments and does not wait for it. The child gets
// none of this process's descriptors or handles.
Status start_process(const std::filesystem::path& exe);

}  // namespace tarvo::platform
