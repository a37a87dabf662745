#pragma once

#include "app/storage/config_state.h"
#include "core/encoding.h"
#include "core/result.h"
#include "platform/file.h"
#include "settings/settings.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace tarvo::storage {

inline constexpr std::string_view kConfigHeader =
    "TARVO CONFIG FILE\nPLEASE DO NOT OPEN IT DIRECTLY\n";
inline constexpr const char* kConfigFileName = "config.bin";

inline std::filesystem::path config_path(const std::filesystem::path& dir) {
  return dir / kConfigFileName;
}

// The whole file: header and record, minimal varints.
encoding::Bytes encode_config(const Settings& settings);
// Checks the file's bytes rule by rule; the first rule that fails gives the message.
Result<Settings> decode_config_bytes(std::span<const std::uint8_t> bytes);

// Nothing when the file is missing.
Result<std::optional<Settings>, ConfigLoadError> decode_config(const std::filesystem::path& path);
// Never fails: every failure becomes ConfigState::Invalid.
ConfigState load_config(const std::filesystem::path& dir);

// A complete new config.bin beside the old one, flushed, waiting to be moved into place.
// Dropped without a successful move, it deletes its file.
class PreparedConfig {
 public:
  explicit PreparedConfig(platform::TempFile temp) : temp_(std::move(temp)) {}
  PreparedConfig(PreparedConfig&& other) noexcept;
  PreparedConfig& operator=(PreparedConfig&&) = delete;
  ~PreparedConfig();

  const std::filesystem::path& path() const {
    return temp_->path;  // NOLINT(bugprone-unchecked-optional-access): see temp_
  }
  // Moves the file over `target`, replacing what is there.
  Status replace(const std::filesystem::path& target);
  // Moves the file to `target` only when nothing is there yet.
  Status create(const std::filesystem::path& target);
  // Closes the moved file.
  void close() { temp_.reset(); }

 private:
  Status finish(Status moved);
  friend Result<PreparedConfig> write_config_file(const std::filesystem::path&, const Settings&);

  // Empty only once closed or moved from, after which only the destructor runs.
  std::optional<platform::TempFile> temp_;
  bool moved_ = false;
};

Result<PreparedConfig> write_config_file(const std::filesystem::path& dir,
                                         const Settings& settings);

}  // namespace tarvo::storage
