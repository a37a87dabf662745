#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo {

enum class LaunchMode : std::uint8_t { Default = 0, Hidden = 1, Execute = 2 };

namespace cli {

struct Help {};
struct CommandLineError {
  std::string text;  // "TARVO accepts at most one argument" or "Unrecognized argument \"…\""
};
using ParseResult = std::variant<LaunchMode, Help, CommandLineError>;

// The words after the program path, as the system handed them over (UTF-8 on both systems).
ParseResult parse_command_line(const std::vector<std::string>& words);

// The word between double quotes with its special and non-printable characters escaped.
std::string quote_word(std::string_view word);

// The five help lines.
std::vector<std::string> help_lines();

}  // namespace cli
}  // namespace tarvo
