#include "update/staged_update.h"

#include <system_error>
#include <utility>

namespace tarvo::update {

StagedUpdate::StagedUpdate(std::filesystem::path executable, std::filesystem::path staging_dir)
    : executable_(std::move(executable)),
      update_file_(staging_dir / "update"),
      staging_dir_(std::move(staging_dir)) {}

StagedUpdate::StagedUpdate(StagedUpdate&& other) noexcept
    : executable_(std::move(other.executable_)),
      update_file_(std::move(other.update_file_)),
      staging_dir_(std::exchange(other.staging_dir_, {})) {}

StagedUpdate& StagedUpdate::operator=(StagedUpdate&& other) noexcept {
  if (this != &other) {
    discard();
    executable_ = std::move(other.executable_);
    update_file_ = std::move(other.update_file_);
    staging_dir_ = std::exchange(other.staging_dir_, {});
  }
  return *this;
}

StagedUpdate::~StagedUpdate() { discard(); }

void StagedUpdate::discard() noexcept {
  if (staging_dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(staging_dir_, ec);
  staging_dir_.clear();
}

}  // namespace tarvo::update
