/*
 * Replaces control characters with visible escapes in one pass over the bytes, copying everything
 * else unchanged, including bytes that are not valid UTF-8.
 */
#include "platform/console_escape.h"

namespace tarvo::platform {

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  static const char* hex = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C1 controls arrive as UTF-8 C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      const auto cp = static_cast<unsigned char>(text[i + 1]);
      out += "\\u{";
      out += hex[cp >> 4];
      out += hex[cp & 0xF];
      out += '}';
      // Skips the second byte, which would otherwise be copied after the escape.
      ++i;
      continue;
    }
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      out += "\\u{";
      if (c >= 0x10) out += hex[c >> 4];
      out += hex[c & 0xF];
      out += '}';
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace tarvo::platform
