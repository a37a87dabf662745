/*
 * Renders a load error as nested text: the kind's name opens a parenthesis, then the diagnostic
 * follows line by line, indented four spaces.
 */
#include "app/storage/config_state.h"

namespace tarvo::storage {

std::string ConfigLoadError::debug() const {
  std::string out = kind == Kind::Read ? "Read(\n" : "Invalid(\n";
  const std::string inner = error.diagnostic();
  std::size_t start = 0;
  while (true) {
    const std::size_t end = inner.find('\n', start);
    const std::string_view line =
        std::string_view(inner).substr(start, end == std::string::npos ? end : end - start);
    // Blank lines get no indent, so no trailing spaces appear.
    if (!line.empty()) out += "    ";
    out += line;
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  out += ",\n)";
  return out;
}

}  // namespace tarvo::storage
