#pragma once

#include "cli/command_line.h"
#include "core/result.h"

#include <cstdint>

namespace tarvo {

// Starts the program in the given mode and runs it to its end; the exit code or the error.
Result<std::uint8_t> run_app(LaunchMode mode);

}  // namespace tarvo
