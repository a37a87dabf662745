/*
 * Turns values into bytes and back. Writer appends to the caller's vector, while Reader moves a
 * position through a borrowed span and checks the bounds before it touches a byte. The bytes carry
 * no field names or types, so both sides must handle the fields in the same order. Strings and
 * byte blocks rest on the varints, which give their length.
 */
#include "core/encoding.h"

namespace tarvo::encoding {

// Keeps small magnitudes short as varints: 0, -1, 1, -2 become 0, 1, 2, 3. The right shift yields
// all ones for a negative value, which flips the doubled bits.
std::uint32_t zigzag(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}

// The second operand is 0 for even input and all ones for odd: 3 gives 1 with its bits flipped,
// which is -2.
std::int32_t unzigzag(std::uint32_t v) {
  return static_cast<std::int32_t>((v >> 1) ^ (~(v & 1) + 1));
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else
      return false;
    // A sequence cut off by the end of the text fails here, before its missing bytes would be
    // read.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000))
      return false;  // overlong
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Low seven bits go first, with the high bit marking that more follow: 300 becomes 0xAC 0x02.
void Writer::put_varint(std::uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(v));
}

void Writer::put_string(std::string_view s) {
  put_varint(s.size());
  out_.insert(out_.end(), s.begin(), s.end());
}

void Writer::put_bytes(std::span<const std::uint8_t> b) {
  put_varint(b.size());
  out_.insert(out_.end(), b.begin(), b.end());
}

Result<bool> Reader::get_bool() {
  if (remaining() < 1) return AppError::message(kUnexpectedEnd);
  const std::uint8_t b = in_[pos_];
  // Only 0 and 1 are accepted, so each bool has a single encoding.
  if (b > 1) return AppError::message("invalid bool byte " + std::to_string(b));
  ++pos_;
  return b == 1;
}

Result<std::uint8_t> Reader::get_u8() {
  if (remaining() < 1) return AppError::message(kUnexpectedEnd);
  return in_[pos_++];
}

Result<std::uint32_t> Reader::get_u32() {
  std::uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (remaining() < 1) return AppError::message(kUnexpectedEnd);
    const std::uint8_t b = in_[pos_];
    // The fifth byte lands at bit 28, where four bits are left. The limit also rules out a
    // continuation bit.
    if (i == 4 && b > 0x0F) return AppError::message(kVarintTooLong);
    ++pos_;
    v |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return v;
  }
  return AppError::message(kVarintTooLong);  // unreachable: the fifth byte has no high bit
}

Result<std::uint64_t> Reader::get_u64() {
  std::uint64_t v = 0;
  for (int i = 0; i < 10; ++i) {
    if (remaining() < 1) return AppError::message(kUnexpectedEnd);
    const std::uint8_t b = in_[pos_];
    // The tenth byte lands at bit 63, so only its lowest bit fits.
    if (i == 9 && b > 0x01) return AppError::message(kVarintTooLong);
    ++pos_;
    v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return v;
  }
  return AppError::message(kVarintTooLong);
}

Result<std::int32_t> Reader::get_i32() {
  auto u = get_u32();
  if (!u) return std::move(u).error();
  return unzigzag(*u);
}

Result<std::uint32_t> Reader::get_enum(std::uint32_t count) {
  auto u = get_u32();
  if (!u) return std::move(u).error();
  if (*u >= count) return AppError::message("invalid enum variant index " + std::to_string(*u));
  return *u;
}

Result<std::span<const std::uint8_t>> Reader::get_bytes() {
  auto len = get_u64();
  if (!len) return std::move(len).error();
  // Compared as 64 bits before the casts below, so an oversized length cannot be truncated or push
  // the position past the end.
  if (*len > remaining()) return AppError::message(kUnexpectedEnd);
  // This is a view into the input, valid only as long as the caller's buffer; get_string makes a
  // copy.
  auto out = in_.subspan(pos_, static_cast<std::size_t>(*len));
  pos_ += static_cast<std::size_t>(*len);
  return out;
}

Result<std::string> Reader::get_string() {
  // Lets a string with bad UTF-8 put the position back before its length.
  const std::size_t start = pos_;
  auto bytes = get_bytes();
  if (!bytes) return std::move(bytes).error();
  std::string s(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_valid_utf8(s)) {
    pos_ = start;
    return AppError::message(kInvalidUtf8);
  }
  return s;
}

}  // namespace tarvo::encoding
