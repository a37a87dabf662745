#pragma once

#include <filesystem>

#include "core/result.h"

namespace tarvo::platform::linux_detail {

// The user's private runtime directory: $XDG_RUNTIME_DIR when it is an absolute path to a
// directory of this user that nobody else may enter, else a 0700 directory of this user's
// own in the system's temporary directory.
Result<std::filesystem::path> instance_runtime_dir();

}  // namespace tarvo::platform::linux_detail
