#pragma once

#include <filesystem>

#include "platform/file.h"

namespace tarvo::update {

// A verified update staged beside the program until the exit installs it. It keeps the staging
// directory's hold, so that the start-up cleanup of another program on the same directory leaves
// it alone. Dropping it deletes the staging directory with whatever is still in it.
class StagedUpdate {
 public:
  StagedUpdate(std::filesystem::path executable, platform::TempDirectory staging);
  StagedUpdate(StagedUpdate&& other) noexcept;
  StagedUpdate& operator=(StagedUpdate&& other) noexcept;
  StagedUpdate(const StagedUpdate&) = delete;
  StagedUpdate& operator=(const StagedUpdate&) = delete;
  ~StagedUpdate();

  // The running executable when the update was staged.
  const std::filesystem::path& executable() const { return executable_; }
  // The new executable: "update" inside the staging directory.
  const std::filesystem::path& update_file() const { return update_file_; }
  const std::filesystem::path& staging_dir() const { return staging_dir_; }

 private:
  void discard() noexcept;

  std::filesystem::path executable_;
  std::filesystem::path update_file_;
  std::filesystem::path staging_dir_;
  platform::EntryHold hold_;
};

}  // namespace tarvo::update
