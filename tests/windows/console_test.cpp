#include "child_modes.h"
#include "child_process.h"

#include <gtest/gtest.h>

namespace tarvo::platform::test {
namespace {

TEST(ConsolePrintln, PipeGetsUtf8LinesEndingInLineFeedOnly) {
  const ChildRun run = run_self(L"child-console");
  ASSERT_EQ(run.exit_code, 0u);
  std::string expected;
  for (const auto line : kConsoleLines) {
    expected += line;
    expected += '\n';
  }
  // Byte for byte: no CR anywhere, the inner LF kept, the Chinese text and ESC untouched.
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
}

TEST(ConsolePrintln, NoOutputHandleAndNoConsoleWritesNothingAndKeepsTheExitCode) {
  ChildOptions options;
  options.without_output = true;
  const ChildRun run = run_self(L"child-no-output", options);
  EXPECT_EQ(run.exit_code, 7u);
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace tarvo::platform::test
