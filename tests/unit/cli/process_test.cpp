// Runs the real executable with its output going to a pipe.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// `code` is -1 when the process did not end by exiting, for example after a signal.
struct Run {
  std::string out;
  int code;
};

// `args` goes into the shell command as it is, so the caller does any quoting. Standard error is
// dropped, which means `out` proves that a text went to standard output.
Run run(const std::string& args) {
  const std::string cmd = std::string("'") + TARVO_EXE + "' " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // The pipe has been read to its end by now, so the child cannot be stuck writing to it while
  // pclose waits.
  const int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Process, HelpPrintsFiveLinesAndEndsWithZero) {
  const auto r = run("--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Varsa Net Client v0.0.8\n\nCommands:\n"
            "  execute  Check the network and log in to the detected campus portal using saved "
            "credentials\n"
            "  hidden   Run with the UI hidden by default\n");
}

TEST(Process, BadCommandLinesEndWithTwo) {
  // The shell splits `a b` into two words and turns `''` into one empty word.
  const std::array<std::pair<const char*, const char*>, 3> cases = {{
      {"bogus", "TARVO: Unrecognized argument \"bogus\"\nTry `--help` for more information\n"},
      {"a b", "TARVO: TARVO accepts at most one argument\nTry `--help` for more information\n"},
      {"'' ", "TARVO: Unrecognized argument \"\"\nTry `--help` for more information\n"},
  }};
  for (const auto& [args, expected] : cases) {
    const auto r = run(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.out, expected) << args;
  }
}

TEST(Process, ClosedStandardOutputStillGivesTheExitCode) {
  // `>&-` starts the program without descriptor 1, so its message cannot be written there; the
  // exit code must still be 2.
  const std::string cmd = std::string("'") + TARVO_EXE + "' bogus >&-";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
