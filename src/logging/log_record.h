#pragma once

#include "logging/shared_text.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

enum class LogLevel : std::uint8_t { Info = 0, Warn = 1, Error = 2 };

// "Info", "Warn" or "Error".
std::string_view log_level_text(LogLevel level);

struct LogRecord {
  SharedText time;
  LogLevel level = LogLevel::Info;
  SharedText message;
  SharedText detail;  // empty when there is none
  SharedText source_file;
  std::int32_t source_line = 0;
  SharedText build_id;

  friend bool operator==(const LogRecord&, const LogRecord&) = default;
};

inline constexpr std::size_t kMaxLogTextBytes = 131'072;

// "YYYY/M/D HH:MM:SS" of `utc` shifted by `local_offset` seconds; an unknown offset, or one
// beyond 25:59:59 either way, leaves the time in UTC.
std::string format_log_time(std::chrono::system_clock::time_point utc,
                            std::optional<long> local_offset);

// Keeps a text of at most kMaxLogTextBytes whole; a longer one keeps its head and tail around
// a marker, cut on character boundaries, and stays within kMaxLogTextBytes.
std::string truncate_log_text(std::string text);

// Replaces each malformed UTF-8 sequence with U+FFFD, so every record can be read back.
std::string to_valid_utf8(std::string text);

}  // namespace tarvo
