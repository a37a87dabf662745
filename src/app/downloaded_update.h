#pragma once

#include <filesystem>

namespace tarvo {

// A verified update staged next to the program, waiting for the exit to install it. The
// staging directory goes, with whatever is still in it, when the record goes.
class DownloadedUpdate {
 public:
  DownloadedUpdate(std::filesystem::path executable, std::filesystem::path staging_dir);
  DownloadedUpdate(DownloadedUpdate&& other) noexcept;
  DownloadedUpdate& operator=(DownloadedUpdate&& other) noexcept;
  DownloadedUpdate(const DownloadedUpdate&) = delete;
  DownloadedUpdate& operator=(const DownloadedUpdate&) = delete;
  ~DownloadedUpdate();

  // The running executable when the update was staged.
  const std::filesystem::path& executable() const { return executable_; }
  // The new executable: "update" inside the staging directory.
  const std::filesystem::path& update_file() const { return update_file_; }

 private:
  void discard() noexcept;

  std::filesystem::path executable_;
  std::filesystem::path update_file_;
  std::filesystem::path staging_dir_;
};

}  // namespace tarvo
