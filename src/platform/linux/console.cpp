#include "platform/console.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tarvo::platform {
namespace {

enum class Target { None, Console, Redirected };

Target resolve_target() {
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) return Target::None;
  return isatty(STDOUT_FILENO) ? Target::Console : Target::Redirected;
}

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Text from the network can reach a terminal; keep its control sequences from acting there.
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

}  // namespace

void console_println(std::string_view text) {
  static const Target target = resolve_target();
  if (target == Target::None) return;
  std::string line = target == Target::Console ? escape_controls(text) : std::string(text);
  line += '\n';
  write_all(line.data(), line.size());
}

}  // namespace tarvo::platform
