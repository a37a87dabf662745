#pragma once

#include "app/storage/credentials.h"
#include "app/storage/storage_context.h"
#include "app/storage/storage_types.h"

#include <optional>
#include <string>

namespace tarvo::storage {

// Before the setup wizard: is this a re-setup, is the directory the program's own, is an
// account stored. The error is the text the window shows.
Result<SetupCheck, std::string> prepare_setup(StorageContext& ctx);

// Writes the first config.bin (or replaces a rejected one), the account when one is given,
// then the system options; never overwrites a readable config.bin it did not load.
Result<SaveOutcome, std::string> complete_setup(StorageContext& ctx, const Settings& settings,
                                                std::optional<Credentials> account,
                                                SystemSettings desired);

// Whether the directory holds anything but `exe`, "log.bin" and "icon.svg" (or cannot be
// listed).
bool directory_has_foreign_entries(const std::filesystem::path& dir,
                                   const std::filesystem::path& exe);

}  // namespace tarvo::storage
