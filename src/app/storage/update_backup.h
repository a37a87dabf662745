#pragma once

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace tarvo::storage {

// The executable's path with its extension replaced by "tarvo-backup".
std::filesystem::path update_backup_path(const std::filesystem::path& exe);

using RemoveFile = std::function<Status(const std::filesystem::path&)>;

// Deletes a backup left by an earlier update, retrying a busy file for up to two seconds;
// gives up with a warning while the backup is still there. Never deletes the running
// executable itself.
void remove_update_backup(const std::filesystem::path& exe, const RemoveFile& remove,
                          std::chrono::milliseconds retry_for = std::chrono::seconds(2));

}  // namespace tarvo::storage
