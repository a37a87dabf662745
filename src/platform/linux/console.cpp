/*
 * Prints a line to standard output, escaping control characters only for a terminal; redirected
 * output keeps its bytes.
 */
#include "platform/console.h"

#include "platform/console_escape.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tarvo::platform {
namespace {

enum class Target { None, Console, Redirected };

Target resolve_target() {
  // This fails when the descriptor is closed, and printing then does nothing.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) return Target::None;
  return isatty(STDOUT_FILENO) ? Target::Console : Target::Redirected;
}

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A write may be partial: 4 of 10 bytes taken leaves 6 to send.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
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
