/*
 * Copies the program's arguments into owned strings, leaving out the first, `argv[0]`.
 */
#include "platform/command_line.h"

namespace tarvo::platform {

std::vector<std::string> command_line_words(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

}  // namespace tarvo::platform
