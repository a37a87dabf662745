#pragma once

// Where a log call sits in the program's own sources, so that a test can hold the line a record
// carries against the call that wrote it.

#include "support/file_contents.h"

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::test_support {

struct LineRange {
  int first = 0;  // 0: the call was not found
  int last = 0;
};

// The lines of the one `log_message(` call in `file` (relative to the source tree) whose
// arguments hold `text`.
inline LineRange log_call_lines(const std::filesystem::path& file, std::string_view text) {
  std::istringstream in(read_file(std::filesystem::path(TARVO_SOURCE_DIR) / file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (lines[at].find(text) == std::string::npos) continue;
    std::size_t first = at;
    while (first > 0 && lines[first].find("log_message(") == std::string::npos) --first;
    std::size_t last = at;
    while (last + 1 < lines.size() && lines[last].find(");") == std::string::npos) ++last;
    if (lines[first].find("log_message(") != std::string::npos)
      return {static_cast<int>(first) + 1, static_cast<int>(last) + 1};
  }
  return {};
}

}  // namespace tarvo::test_support
