/*
 * Parses a form-encoded query into decoded name and value pairs, in input order and with
 * duplicates kept.
 */
#include "networking/form_urlencoded.h"

#include "core/hex.h"
#include "networking/unicode_text.h"

namespace tarvo::form_urlencoded {
namespace {

// "+" as a space, then percent-decoding; a "%" not followed by two hex digits stays as it is.
std::string decode_component(std::string_view in) {
  std::string bytes;
  bytes.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      // Both digits must lie inside the input, so a final "%4" stays as written. "%41" gives 4 *
      // 16 + 1 = 65, the letter "A".
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < in.size() && hex::digit_value(in[i + 1]) >= 0 &&
               hex::digit_value(in[i + 2]) >= 0) {
      bytes.push_back(
          static_cast<char>(hex::digit_value(in[i + 1]) * 16 + hex::digit_value(in[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // UTF-8 is read only after all bytes are decoded, since one character may be spread over several
  // "%XX".
  return unicode_text::utf8_lossy(bytes);
}

}  // namespace

std::vector<Pair> parse(std::string_view input) {
  std::vector<Pair> pairs;
  while (!input.empty()) {
    const auto amp = input.find('&');
    const auto piece = input.substr(0, amp);
    // Without the npos case, amp + 1 would wrap to 0 and the loop would never end.
    input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.push_back({decode_component(piece), {}});
    } else {
      // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its name or
      // value.
      pairs.push_back(
          {decode_component(piece.substr(0, eq)), decode_component(piece.substr(eq + 1))});
    }
  }
  return pairs;
}

}  // namespace tarvo::form_urlencoded
