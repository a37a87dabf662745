#pragma once

#include <string>
#include <string_view>

namespace tarvo::platform::test {

// The lines the "console" child mode prints, in order.
inline constexpr std::string_view kConsoleLines[] = {
    "plain ascii", "校园网已连接，中文文本", "first\nsecond", "\x1b[31mred\x1b[0m", "",
};

// Lower-case hexadecimal of each byte, so that any word survives the trip through a pipe.
inline std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Runs the child mode named by the first command word; false when there is no such mode.
bool run_child_mode(int& exit_code);

}  // namespace tarvo::platform::test
