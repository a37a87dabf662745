/*
 * Converts log records to and from the bytes of log.bin. Each record stands behind its own length,
 * which lets decode_log_file step from one to the next and stop at the first that does not decode.
 * The order of the fields is the format: encode_log_record and decode_log_record must change
 * together.
 */
#include "logging/log_codec.h"

#include <cstring>
#include <limits>

namespace tarvo {
namespace {

constexpr std::size_t kLengthBytes = 4;

}  // namespace

Result<encoding::Bytes> encode_log_record(const LogRecord& record) {
  // Leaves room for the length, which is known only once the fields are written.
  encoding::Bytes out(kLengthBytes);
  encoding::Writer w(out);
  w.put_string(record.detail);
  w.put_string(record.source_file);
  w.put_u8(static_cast<std::uint8_t>(record.level));
  w.put_i32(record.source_line);
  w.put_string(record.message);
  w.put_string(record.build_id);
  w.put_string(record.time);
  const std::size_t body = out.size() - kLengthBytes;
  if (body > std::numeric_limits<std::uint32_t>::max())
    return AppError::message("log record is too long");
  // Lowest byte first: a body of 300 bytes gives 44, 1, 0, 0.
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    out[i] = static_cast<std::uint8_t>(body >> (8 * i));
  return out;
}

std::optional<LogRecord> decode_log_record(std::span<const std::uint8_t> body) {
  encoding::Reader r(body);
  auto detail = r.get_string();
  if (!detail) return std::nullopt;
  auto source_file = r.get_string();
  if (!source_file) return std::nullopt;
  auto level = r.get_enum(3);
  if (!level) return std::nullopt;
  auto line = r.get_i32();
  if (!line) return std::nullopt;
  auto message = r.get_string();
  if (!message) return std::nullopt;
  auto build_id = r.get_string();
  if (!build_id) return std::nullopt;
  auto time = r.get_string();
  if (!time || !r.at_end()) return std::nullopt;
  LogRecord record;
  record.time = SharedText(std::move(*time));
  record.level = static_cast<LogLevel>(*level);
  record.message = SharedText(std::move(*message));
  record.detail = SharedText(std::move(*detail));
  record.source_file = SharedText(std::move(*source_file));
  record.source_line = *line;
  record.build_id = SharedText(std::move(*build_id));
  return record;
}

DecodedLogFile decode_log_file(std::span<const std::uint8_t> data) {
  DecodedLogFile out;
  const std::size_t header = kLogFileHeader.size();
  // On a bad header good_end keeps its default, the header's size, so take_whole_records can write
  // a new header and cut the file right behind it.
  if (data.size() < header || std::memcmp(data.data(), kLogFileHeader.data(), header) != 0)
    return out;
  out.header_ok = true;
  std::size_t pos = header;
  while (data.size() - pos >= kLengthBytes) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i)
      n |= static_cast<std::uint32_t>(data[pos + i]) << (8 * i);
    const std::size_t start = pos + kLengthBytes;
    // Compared with what is left rather than as `start + n`, which could wrap where size_t has 32
    // bits.
    if (n > data.size() - start) break;
    auto record = decode_log_record(data.subspan(start, n));
    if (!record) break;
    out.records.push_back(std::move(*record));
    pos = start + n;
  }
  // `pos` moves only past records that decoded: after the 46-byte header, one record with a
  // 100-byte body and 3 stray bytes, this is 150.
  out.good_end = pos;
  return out;
}

}  // namespace tarvo
