/*
 * Checks how a raw Windows command line is split into words by sending it through a real child
 * process. The child prints each word in hexadecimal on its own line, and the tests compare those
 * lines with the expected words in the same form.
 */
#include "child_modes.h"
#include "child_process.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvo::platform::test {
namespace {

struct SplitCase {
  // Raw text as the child receives it. In a\\"b c" the two backslashes before the quote halve to
  // one and the quote opens a group, giving a\b c.
  const wchar_t* command_tail;
  std::vector<std::string> words;
};

// The words after the program path, as the C runtime splits them.
const SplitCase kSplitCases[] = {
    {L"", {}},
    {L"execute", {"execute"}},
    {L"execute now", {"execute", "now"}},
    {L"  a \t b  ", {"a", "b"}},
    {L"\"a b\" c", {"a b", "c"}},
    {L"\"\"", {""}},
    {L"a\"b c\"d", {"ab cd"}},
    {L"\"a\\\"b\"", {"a\"b"}},
    {L"a\\b\\\\c", {"a\\b\\\\c"}},
    {L"a\\\\\"b c\"", {"a\\b c"}},
    {L"a\\\\\\\"b", {"a\\\"b"}},
    {L"\"unterminated word", {"unterminated word"}},
    {L"校园网 ñ", {"校园网", "ñ"}},
    {L"\U0001F600", {"\xF0\x9F\x98\x80"}},
};

std::vector<std::string> words_of(const std::wstring& tail) {
  const ChildRun run = run_self(L"child-words " + tail);
  EXPECT_EQ(run.exit_code, 0u);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text closed by a line feed counts as a word, so an empty word gives one empty line and no
  // words give none.
  for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(run.output.substr(start, end - start));
  EXPECT_EQ(start, run.output.size()) << "output ends without a line feed";
  return lines;
}

std::vector<std::string> hex_all(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(hex(w));
  return out;
}

TEST(CommandLineWords, SplitWithTheRuntimeRules) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kSplitCases));
    EXPECT_EQ(words_of(c.command_tail), hex_all(c.words));
  }
}

TEST(CommandLineWords, LoneSurrogatesKeepTheirThreeByteForm) {
  const std::wstring high{L'x', static_cast<wchar_t>(0xD800)};
  const std::wstring low{static_cast<wchar_t>(0xDFFF), L'y'};
  // A low surrogate before a high one is no pair, so each half is encoded alone: 0xDC00 as ED B0
  // 80 and 0xD83D as ED A0 BD.
  const std::wstring reversed{static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD83D)};
  EXPECT_EQ(words_of(high + L" " + low + L" " + reversed),
            hex_all({"x\xED\xA0\x80", "\xED\xBF\xBFy", "\xED\xB0\x80\xED\xA0\xBD"}));
}

}  // namespace
}  // namespace tarvo::platform::test
