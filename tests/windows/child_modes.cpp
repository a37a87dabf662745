/*
 * Lets the test executable serve as its own child process: the first command word picks a mode,
 * which prints what the parent test wants to inspect and sets the exit code.
 */
#include "child_modes.h"

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/exe_path.h"
#include "platform/windows/wide.h"

#include <string>
#include <vector>

namespace tarvo::platform::test {
namespace {

// Prints each word after the mode word in hexadecimal, one line per word.
int print_words(const std::vector<std::string>& words) {
  // Starts at 1 to leave out the mode word. An empty word still prints an empty line, so the
  // parent can count it.
  for (std::size_t i = 1; i < words.size(); ++i) console_println(hex(words[i]));
  return 0;
}

int print_console_lines() {
  for (const auto line : kConsoleLines) console_println(line);
  return 0;
}

int print_exe_path() {
  console_println(windows::to_utf8(current_exe_path().wstring()));
  console_println(windows::to_utf8(data_dir().wstring()));
  return 0;
}

}  // namespace

// exit_code is left untouched when the result is false.
bool run_child_mode(int& exit_code) {
  const auto words = command_line_words(0, nullptr);
  if (words.empty()) return false;
  const std::string& mode = words.front();
  if (mode == "child-words") {
    exit_code = print_words(words);
  } else if (mode == "child-console") {
    exit_code = print_console_lines();
  } else if (mode == "child-exe-path") {
    exit_code = print_exe_path();
  } else if (mode == "child-no-output") {
    console_println("nowhere to go");
    // A value other than 0 shows the parent that this branch ran, as no output can.
    exit_code = 7;
  } else {
    return false;
  }
  return true;
}

}  // namespace tarvo::platform::test
