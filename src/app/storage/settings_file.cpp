/*
 * Turns Settings into the bytes of config.bin and back, and prepares a new file beside the old one
 * instead of writing over it. Loading runs from load_config through decode_config to
 * decode_config_bytes, keeping a missing file, a failed read and rejected bytes apart. Saving
 * starts in write_config_file, which returns a PreparedConfig owning a flushed temporary file; the
 * caller then moves it with replace or create. Until one of these succeeds, destroying the
 * PreparedConfig deletes the file.
 */
#include "app/storage/settings_file.h"

#include <algorithm>
#include <string>

namespace tarvo::storage {
namespace {

// A valid file is at most 72 bytes; a longer prefix changes no outcome and bytes past the cap
// can only be the extra data they are.
constexpr std::size_t kReadCap = 4096 + 1;

AppError invalid(std::string text) { return AppError::message(std::move(text)); }

template <class E>
Result<E> get_enum(encoding::Reader& r) {
  auto v = r.get_enum(2);
  if (!v) return std::move(v).error();
  // The cast happens only after the reader has accepted the number.
  return static_cast<E>(*v);
}

}  // namespace

encoding::Bytes encode_config(const Settings& s) {
  encoding::Bytes out(kConfigHeader.begin(), kConfigHeader.end());
  // The record follows the header without field tags, so the order of these writes must match the
  // reads in decode_config_bytes.
  encoding::Writer w(out);
  w.put_bool(s.dorm_enhanced_security);
  w.put_varint(static_cast<std::uint32_t>(s.dorm_device_type));
  w.put_varint(static_cast<std::uint32_t>(s.dorm_auth_mode));
  w.put_varint(static_cast<std::uint32_t>(s.close_action));
  w.put_i32(s.check_interval_secs);
  w.put_bool(s.check_on_network_change);
  w.put_bool(s.check_on_wake);
  return out;
}

Result<Settings> decode_config_bytes(std::span<const std::uint8_t> bytes) {
  // The size test comes first because std::equal reads the full header length from `bytes`, and
  // subspan below needs that length too.
  if (bytes.size() < kConfigHeader.size() ||
      !std::equal(kConfigHeader.begin(), kConfigHeader.end(), bytes.begin()))
    return invalid("无法识别配置文件格式");
  encoding::Reader r(bytes.subspan(kConfigHeader.size()));
  Settings s;
  auto security = r.get_bool();
  if (!security) return std::move(security).error();
  s.dorm_enhanced_security = *security;
  auto device = get_enum<DeviceType>(r);
  if (!device) return std::move(device).error();
  s.dorm_device_type = *device;
  auto auth = get_enum<DormAuthMode>(r);
  if (!auth) return std::move(auth).error();
  s.dorm_auth_mode = *auth;
  auto close = get_enum<CloseAction>(r);
  if (!close) return std::move(close).error();
  s.close_action = *close;
  auto interval = r.get_i32();
  if (!interval) return std::move(interval).error();
  // The number can be well formed and still out of range, so it is checked before it reaches the
  // settings.
  if (!is_valid_check_interval(*interval))
    return invalid("重连间隔必须在 " + std::to_string(kMinCheckIntervalSecs) + " 到 " +
                   std::to_string(kMaxCheckIntervalSecs) + " 秒之间，0 表示关闭");
  s.check_interval_secs = *interval;
  auto on_change = r.get_bool();
  if (!on_change) return std::move(on_change).error();
  s.check_on_network_change = *on_change;
  auto on_wake = r.get_bool();
  if (!on_wake) return std::move(on_wake).error();
  s.check_on_wake = *on_wake;
  if (!r.at_end()) return invalid("配置文件包含多余数据");
  return s;
}

Result<std::optional<Settings>, ConfigLoadError> decode_config(const std::filesystem::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) {
    // A missing file is a normal state that load_config reports as not configured; other open
    // errors become Read.
    if (file.error().io_kind() == IoKind::NotFound) return std::optional<Settings>{};
    return ConfigLoadError{ConfigLoadError::Kind::Read, std::move(file).error()};
  }
  auto bytes = file->read_prefix(kReadCap);
  if (!bytes) return ConfigLoadError{ConfigLoadError::Kind::Read, std::move(bytes).error()};
  auto settings = decode_config_bytes(*bytes);
  if (!settings)
    return ConfigLoadError{ConfigLoadError::Kind::Invalid, std::move(settings).error()};
  return std::optional<Settings>(*settings);
}

ConfigState load_config(const std::filesystem::path& dir) {
  auto decoded = decode_config(config_path(dir));
  if (!decoded) return ConfigState::invalid(std::move(decoded).error());
  const std::optional<Settings>& stored = decoded.value();
  if (!stored) return ConfigState::not_configured();
  return ConfigState::loaded(*stored);
}

PreparedConfig::PreparedConfig(PreparedConfig&& other) noexcept
    : temp_(std::move(other.temp_)), moved_(other.moved_) {
  // A moved-from optional still holds a value, so without this reset the source's destructor would
  // delete the file that now belongs to the new object.
  other.temp_.reset();
}

PreparedConfig::~PreparedConfig() {
  if (temp_ && !moved_) {
    // Copied because reset() destroys the TempFile holding the path. The reset comes before the
    // removal so that the file is closed first; Windows can refuse to delete an open file.
    const std::filesystem::path path = temp_->path;
    temp_.reset();
    (void)platform::remove_file(path);
  }
}

Status PreparedConfig::finish(Status moved) {
  // On failure moved_ stays false, which leaves the temporary file to the destructor.
  if (!moved) return persist_error(moved.error());
  moved_ = true;
  return {};
}

Status PreparedConfig::replace(const std::filesystem::path& target) {
  return finish(platform::replace_file(temp_->path, target));  // NOLINT(*-optional-access)
}

Status PreparedConfig::create(const std::filesystem::path& target) {
  return finish(platform::rename_no_replace(temp_->path, target));  // NOLINT(*-optional-access)
}

Result<PreparedConfig> write_config_file(const std::filesystem::path& dir,
                                         const Settings& settings) {
  auto temp = platform::create_temp_file(config_path(dir));
  if (!temp) return std::move(temp).error();
  // Owned from here on, so that every failure below deletes the file.
  PreparedConfig prepared(std::move(temp.value()));
  platform::File& file = prepared.temp_->file;  // NOLINT(*-optional-access): just made
  if (auto w = file.write_all(encode_config(settings)); !w) return std::move(w).error();
  // Flushed before the caller can move the file; otherwise a crash after the move could leave
  // config.bin in place with incomplete content.
  if (auto f = file.sync(); !f) return std::move(f).error();
  return prepared;
}

}  // namespace tarvo::storage
