#pragma once

// The compact binary encoding shared by config.bin, log.bin, the credential blob and the
// instance pipe: bools as one byte, unsigned integers and lengths as LEB128 varints, signed
// integers zigzagged, strings as a length and UTF-8 bytes, fields back to back.

#include "core/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::encoding {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kUnexpectedEnd = "unexpected end of data";
inline constexpr const char* kVarintTooLong = "varint is too long";
inline constexpr const char* kInvalidUtf8 = "string is not valid UTF-8";

std::uint32_t zigzag(std::int32_t v);
std::int32_t unzigzag(std::uint32_t v);
bool is_valid_utf8(std::string_view s);

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  void put_bool(bool v) { out_.push_back(v ? 1 : 0); }
  void put_u8(std::uint8_t v) { out_.push_back(v); }
  void put_varint(std::uint64_t v);
  void put_i32(std::int32_t v) { put_varint(zigzag(v)); }
  void put_string(std::string_view s);
  void put_bytes(std::span<const std::uint8_t> b);

 private:
  Bytes& out_;
};

// Reads from a borrowed buffer; each call either consumes a field or fails with the
// decoder's short English text (the position is then unspecified).
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  explicit Reader(std::string_view in)
      : in_(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()) {}

  Result<bool> get_bool();
  Result<std::uint8_t> get_u8();
  // A 32-bit varint: at most five bytes, the fifth at most 0x0F; non-minimal forms accepted.
  Result<std::uint32_t> get_u32();
  // A 64-bit varint (lengths): at most ten bytes, the tenth at most 0x01.
  Result<std::uint64_t> get_u64();
  Result<std::int32_t> get_i32();
  // An enum's variant index, which must be below `count`.
  Result<std::uint32_t> get_enum(std::uint32_t count);
  Result<std::string> get_string();
  Result<std::span<const std::uint8_t>> get_bytes();

  std::size_t remaining() const { return in_.size() - pos_; }
  std::size_t position() const { return pos_; }
  bool at_end() const { return pos_ == in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

}  // namespace tarvo::encoding
