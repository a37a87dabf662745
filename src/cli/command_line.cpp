#include "cli/command_line.h"

#include "core/encoding.h"
#include "core/hex.h"
#include "tarvo/build_settings.h"

namespace tarvo::cli {
namespace {

void append_hex_escape(std::string& out, std::uint32_t cp) {
  std::string digits;
  do {
    digits.insert(digits.begin(), hex::kLowerDigits[cp & 0xF]);
    cp >>= 4;
  } while (cp);
  out += "\\u{" + digits + "}";
}

// Characters shown escaped beyond the ASCII controls: C1 controls, the format and separator
// characters that render invisibly, and noncharacters.
bool is_non_printable(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0xAD || cp == 0x061C || cp == 0x180E) return true;
  if (cp >= 0x200B && cp <= 0x200F) return true;
  if (cp >= 0x2028 && cp <= 0x202E) return true;
  if (cp >= 0x2060 && cp <= 0x206F) return true;
  if (cp == 0xFEFF) return true;
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return true;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
  if ((cp & 0xFFFE) == 0xFFFE) return true;
  if (cp >= 0xE000 && cp <= 0xF8FF) return true;
  if (cp >= 0xF0000) return true;  // supplementary private use areas
  if (cp >= 0xD800 && cp <= 0xDFFF) return true;
  return false;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 for an invalid byte.
std::size_t decode_one(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // A lone UTF-16 surrogate from a Windows command line arrives in its three-byte form.
  const bool surrogate = len == 3 && c == 0xED &&
                         (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0 &&
                         (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80;
  if (!surrogate && !encoding::is_valid_utf8(s.substr(i, len))) return 0;
  cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return len;
}

}  // namespace

std::string quote_word(std::string_view word) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < word.size()) {
    std::uint32_t cp = 0;
    const std::size_t len = decode_one(word, i, cp);
    if (len == 0) {
      // A byte that is no character at all (Linux words need not be UTF-8).
      const auto b = static_cast<unsigned char>(word[i]);
      out += "\\x";
      out += hex::kLowerDigits[b >> 4];
      out += hex::kLowerDigits[b & 0xF];
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_non_printable(cp))
          append_hex_escape(out, cp);
        else
          out.append(word.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

ParseResult parse_command_line(const std::vector<std::string>& words) {
  if (words.size() >= 2) return CommandLineError{"TARVO accepts at most one argument"};
  if (words.empty()) return LaunchMode::Default;
  const std::string& w = words.front();
  if (encoding::is_valid_utf8(w)) {
    if (w == "-h" || w == "help" || w == "--help") return Help{};
    if (w == "hidden") return LaunchMode::Hidden;
    if (w == "execute") return LaunchMode::Execute;
  }
  return CommandLineError{"Unrecognized argument " + quote_word(w)};
}

std::vector<std::string> help_lines() {
  return {
      std::string("Varsa Net Client v") + build::version,
      "",
      "Commands:",
      // One line split for the column limit. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "  execute  Check the network and log in to the detected campus portal using saved "
      "credentials",
      "  hidden   Run with the UI hidden by default",
  };
}

}  // namespace tarvo::cli
