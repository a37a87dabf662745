#pragma once

#include <string>

namespace tarvo::platform::test {

// What a child run of this test executable printed and how it ended.
struct ChildRun {
  std::string output;
  unsigned long exit_code = 0;
};

struct ChildOptions {
  // No standard output handle and no console to borrow.
  bool without_output = false;
};

// Starts this executable with `arguments` after its own quoted path and collects what the
// child writes to its standard output, an anonymous pipe.
ChildRun run_self(const std::wstring& arguments, const ChildOptions& options = {});

// The exact command line the child sees: the executable's path in quotes, a blank, `arguments`.
ChildRun run_exe(const std::wstring& exe, const std::wstring& arguments,
                 const ChildOptions& options = {});

}  // namespace tarvo::platform::test
