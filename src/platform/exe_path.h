#pragma once

#include <filesystem>

namespace tarvo::platform {

// The running executable's full path as the system reports it, computed once.
const std::filesystem::path& current_exe_path();
// The program directory: the executable's own directory.
const std::filesystem::path& data_dir();

// Asks the system for the running executable's path; empty when it cannot say.
std::filesystem::path query_exe_path();

}  // namespace tarvo::platform
