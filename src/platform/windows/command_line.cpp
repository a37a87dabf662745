#include "platform/command_line.h"

#include "platform/windows/wide.h"

#include <windows.h>
#include <shellapi.h>

namespace tarvo::platform {

// The C runtime's narrow argv has already lost anything outside the ANSI code page, so the
// words are split again from the UTF-16 command line.
std::vector<std::string> command_line_words(int, char**) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> words;
  if (!args) return words;
  for (int i = 1; i < count; ++i) words.push_back(windows::to_utf8(args[i]));
  LocalFree(args);
  return words;
}

}  // namespace tarvo::platform
