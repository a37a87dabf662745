/*
 * Ties the life of a staging directory to one StagedUpdate object: moving hands the directory on,
 * and destroying or overwriting the owner deletes it. A non-empty staging_dir_ is the mark of
 * ownership.
 */
#include "update/staged_update.h"

#include <system_error>
#include <utility>

namespace tarvo::update {

// Members are initialised in the order of their declaration, so update_file_ must stay declared
// before staging_dir_, which moves staging.path away.
StagedUpdate::StagedUpdate(std::filesystem::path executable, platform::TempDirectory staging)
    : executable_(std::move(executable)),
      update_file_(staging.path / "update"),
      staging_dir_(std::move(staging.path)),
      hold_(std::move(staging.hold)) {}

// The exchange leaves the source's staging_dir_ definitely empty, which a plain move does not
// promise; its destructor then deletes nothing.
StagedUpdate::StagedUpdate(StagedUpdate&& other) noexcept
    : executable_(std::move(other.executable_)),
      update_file_(std::move(other.update_file_)),
      staging_dir_(std::exchange(other.staging_dir_, {})),
      hold_(std::move(other.hold_)) {}

StagedUpdate& StagedUpdate::operator=(StagedUpdate&& other) noexcept {
  if (this != &other) {
    // The directory owned so far must go first, or nothing would remember it once the paths are
    // replaced.
    discard();
    executable_ = std::move(other.executable_);
    update_file_ = std::move(other.update_file_);
    staging_dir_ = std::exchange(other.staging_dir_, {});
    hold_ = std::move(other.hold_);
  }
  return *this;
}

StagedUpdate::~StagedUpdate() { discard(); }

void StagedUpdate::discard() noexcept {
  if (staging_dir_.empty()) return;
  // Windows deletes no directory that is held open.
  hold_.release();
  std::error_code ec;
  // A failure lands in `ec` and is ignored, so files may stay behind.
  std::filesystem::remove_all(staging_dir_, ec);
  staging_dir_.clear();
}

}  // namespace tarvo::update
