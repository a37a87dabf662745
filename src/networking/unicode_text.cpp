/*
 * Trims Unicode white space, compares text without regard to ASCII case and replaces invalid
 * UTF-8. Trimming and replacing share one strict decoder: trimming stops at the first character
 * that is invalid or not white space, while replacing copies valid sequences and goes on past bad
 * ones. The trimmed results are views into the caller's text and live no longer than it does.
 */
#include "networking/unicode_text.h"

namespace tarvo::unicode_text {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

struct Decoded {
  char32_t code_point;
  std::size_t length;  // 0 when the bytes at this position are not valid UTF-8
};

// Decodes one scalar value at `pos`; an invalid sequence reports the length of its maximal
// subpart (at least 1) with length 0 in `code_point`'s place.
Decoded decode_at(std::string_view s, std::size_t pos, std::size_t& invalid_length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // Never 0, so that utf8_lossy moves forward at every bad byte.
  invalid_length = 1;
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t cp;
  // The range allowed for the next byte. A lead byte may narrow it for the first continuation byte
  // only; the loop then widens it again.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms, so they end in the invalid branch, like stray
  // continuation bytes and anything above 0xF4.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    // After E0, lower bytes would be overlong forms; after ED, higher ones would be surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    // The same for four bytes: lower after F0 is overlong, higher after F4 lies beyond U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 0};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return {0, 0};
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < lo || b > hi) return {0, 0};
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    // Counts the bytes accepted so far. For E2 82 41 it stops at 2, so E2 82 becomes one
    // replacement and 41 is decoded afresh.
    invalid_length = i + 1;
  }
  return {cp, need + 1};
}

// The white-space character that starts at `pos`, as its byte length.
std::size_t white_space_at(std::string_view s, std::size_t pos) {
  std::size_t ignored;
  const auto d = decode_at(s, pos, ignored);
  return d.length != 0 && is_white_space(d.code_point) ? d.length : 0;
}

// The white-space character that ends at `end`, as its byte length.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  // Steps back over continuation bytes to a lead byte. Three bytes are enough, as no character in
  // is_white_space is longer.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    const auto b = static_cast<unsigned char>(s[end - len]);
    if ((b & 0xC0) == 0x80) continue;
    // The lengths must agree: in 20 80 the space is found two bytes back but is one byte long, so
    // the stray 80 stops the trim.
    return white_space_at(s, end - len) == len ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_start_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto len = white_space_at(text, pos);
    if (len == 0) break;
    pos += len;
  }
  return text.substr(pos);
}

std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_end_white_space(trim_start_white_space(text));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Only A to Z are folded; bytes of other characters must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t invalid_length;
    const auto d = decode_at(bytes, pos, invalid_length);
    if (d.length != 0) {
      out.append(bytes.substr(pos, d.length));
      pos += d.length;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += invalid_length;
    }
  }
  return out;
}

}  // namespace tarvo::unicode_text
