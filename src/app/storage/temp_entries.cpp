/*
 * Recognises the program's own temporary entries by name prefix and clears stale ones; the
 * directory check in setup relies on the first, and the storage thread runs the second before
 * serving requests.
 */
#include "app/storage/temp_entries.h"

#include "app/storage/settings_file.h"
#include "logging/log_file.h"
#include "platform/file.h"

namespace tarvo::storage {

bool is_own_temp_name(std::string_view name) {
  return platform::is_temp_name(name, platform::temp_file_prefix(kConfigFileName)) ||
         platform::is_temp_name(name, platform::temp_file_prefix(kLogFileName)) ||
         platform::is_temp_name(name, platform::kUpdateStagingPrefix);
}

void remove_stale_temp_entries(const std::filesystem::path& dir) {
  platform::remove_temp_entries(dir, platform::temp_file_prefix(kConfigFileName));
  platform::remove_temp_entries(dir, platform::kUpdateStagingPrefix);
}

}  // namespace tarvo::storage
