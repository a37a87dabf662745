#pragma once

#include "core/encoding.h"
#include "core/result.h"
#include "logging/log_record.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarvo {

inline constexpr std::string_view kLogFileHeader =
    "TARVO LOG FILE\nPLEASE DO NOT OPEN IT DIRECTLY\n";

// One record of log.bin: a 32-bit little-endian length, then detail, source file, level,
// line, message, build id and time. Fails only when the record would not fit the length.
Result<encoding::Bytes> encode_log_record(const LogRecord& record);
// The fields after the length; nothing unless they fill `body` exactly and are well formed.
std::optional<LogRecord> decode_log_record(std::span<const std::uint8_t> body);

struct DecodedLogFile {
  bool header_ok = false;
  std::vector<LogRecord> records;                // oldest first
  std::size_t good_end = kLogFileHeader.size();  // end of the last whole record
};

// Takes records from the start of `data` up to the first one that is damaged or cut short.
DecodedLogFile decode_log_file(std::span<const std::uint8_t> data);

}  // namespace tarvo
