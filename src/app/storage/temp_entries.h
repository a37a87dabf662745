#pragma once

#include <filesystem>
#include <string_view>

namespace tarvo::storage {

// Whether `name`, in the program directory, is a temporary entry of the program's own: a
// temporary file of config.bin or log.bin, or the staging directory of an update.
bool is_own_temp_name(std::string_view name);

// Deletes the temporary files of config.bin and the update staging directories that a killed
// run left in `dir`, and nothing else: those that no process holds, so that another program on
// the same directory keeps its live ones. The storage thread calls it before it writes or stages
// anything there itself; the log thread clears log.bin's own when it opens the file.
void remove_stale_temp_entries(const std::filesystem::path& dir);

}  // namespace tarvo::storage
