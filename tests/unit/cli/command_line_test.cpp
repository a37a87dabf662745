/*
 * Pins down how command words become a launch mode, help or an error, and how a rejected word is
 * quoted in the error text. The parser's results are compared as text through describe, so that a
 * failed row prints something readable, while the quoting and help texts are compared directly.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace tarvo::cli {
namespace {

struct Case {
  std::vector<std::string> words;
  std::variant<LaunchMode, Help, CommandLineError> expected;
};

// The prefix keeps the alternatives apart: an error whose text is "help" gives "error help". The
// last line relies on the two checks before it, since std::get throws for any other alternative.
std::string describe(const ParseResult& r) {
  if (auto* m = std::get_if<LaunchMode>(&r)) return "mode " + std::to_string(int(*m));
  if (std::holds_alternative<Help>(r)) return "help";
  return "error " + std::get<CommandLineError>(r).text;
}

TEST(CommandLine, WordsGiveModeHelpOrError) {
  // Words match exactly, without trimming or case folding. The count is checked first, so `--help
  // hidden` is an error and not help. An empty list means the default mode, but one empty word is
  // an unrecognized argument.
  const std::vector<Case> cases = {
      {{}, LaunchMode::Default},
      {{"hidden"}, LaunchMode::Hidden},
      {{"execute"}, LaunchMode::Execute},
      {{"-h"}, Help{}},
      {{"help"}, Help{}},
      {{"--help"}, Help{}},
      {{"--help", "hidden"}, CommandLineError{"TARVO accepts at most one argument"}},
      {{"execute", "now"}, CommandLineError{"TARVO accepts at most one argument"}},
      {{"EXECUTE"}, CommandLineError{"Unrecognized argument \"EXECUTE\""}},
      {{"Hidden"}, CommandLineError{"Unrecognized argument \"Hidden\""}},
      {{"/h"}, CommandLineError{"Unrecognized argument \"/h\""}},
      {{"-help"}, CommandLineError{"Unrecognized argument \"-help\""}},
      {{" hidden"}, CommandLineError{"Unrecognized argument \" hidden\""}},
      {{""}, CommandLineError{"Unrecognized argument \"\""}},
      {{"a\"b"}, CommandLineError{"Unrecognized argument \"a\\\"b\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_command_line(c.words)), describe(c.expected))
        << "words: " << testing::PrintToString(c.words);
  }
}

TEST(CommandLine, QuotedFormEscapes) {
  // The NUL row passes its length because a string built from the bare literal would end at "nul".
  // A byte that fits no UTF-8 sequence is shown as \xff, while ED A0 80 follows the three-byte
  // pattern and gives (0xD << 12) | (0x20 << 6) | 0 = 0xD800.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"l\nr\rt\t", R"("l\nr\rt\t")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"\x1b[31m", R"("\u{1b}[31m")"},
      {"\x7f", R"("\u{7f}")"},
      {"zero\u200bwidth", R"("zero\u{200b}width")"},
      {"校园网", "\"校园网\""},
      {"\xff", R"("\xff")"},
      {"\xed\xa0\x80", R"("\u{d800}")"},  // lone surrogate from a Windows command line
  };
  for (const auto& [word, quoted] : cases) EXPECT_EQ(quote_word(word), quoted);
}

TEST(CommandLine, WordThatIsNotUnicodeIsUnrecognized) {
  // The valid start `hidden` must not be enough for a match.
  auto r = parse_command_line({"hidden\xed\xa0\x80"});
  ASSERT_TRUE(std::holds_alternative<CommandLineError>(r));
  EXPECT_EQ(std::get<CommandLineError>(r).text, R"(Unrecognized argument "hidden\u{d800}")");
}

TEST(CommandLine, HelpHasFiveLines) {
  const auto lines = help_lines();
  // An ASSERT, because the lines below index into the result.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Varsa Net Client v0.0.8");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Commands:");
  EXPECT_EQ(lines[3],
            "  execute  Check the network and log in to the detected campus portal using saved "
            "credentials");
  EXPECT_EQ(lines[4], "  hidden   Run with the UI hidden by default");
}

}  // namespace
}  // namespace tarvo::cli
