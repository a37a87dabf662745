#pragma once

// What the two systems' file code shares about holding temporary entries.

#include "platform/file.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvo::platform {

struct EntryHoldAccess {
  static EntryHold make(std::intptr_t handle) { return EntryHold(handle); }
  static std::intptr_t handle(const EntryHold& hold) { return hold.handle_; }
};

// Closes the handle of a hold.
void close_entry_hold(std::intptr_t handle) noexcept;

// Takes hold of the temporary file or directory at `path` without waiting, as its maker holds
// it; nothing while some process holds it, or when the name no longer leads to it.
std::optional<EntryHold> hold_unheld_entry(const std::filesystem::path& path, bool directory);

// Deletes the entry `hold` holds at `path`: a file, or a directory with everything in it. A link
// inside is deleted as itself, never followed. Failures are ignored.
void remove_held_entry(const EntryHold& hold, const std::filesystem::path& path, bool directory);

}  // namespace tarvo::platform
