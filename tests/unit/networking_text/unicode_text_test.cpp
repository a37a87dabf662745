#include "networking/unicode_text.h"

#include <gtest/gtest.h>

namespace tarvo::unicode_text {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\r\n drcomok!\r\n", "drcomok!"},
      {"\xE3\x80\x80x\xC2\xA0", "x"},      // U+3000, U+00A0
      {"\xC2\x85x\xE2\x80\xA8", "x"},      // U+0085, U+2028
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // U+FEFF is not white space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B neither
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
      {"\x85x", "\x85x"},  // a lone continuation byte is not white space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
  EXPECT_EQ(trim_start_white_space(" a "), "a ");
  EXPECT_EQ(trim_end_white_space(" a "), " a");
}

TEST(UnicodeText, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(equals_ignoring_ascii_case("LOGIN Succeed.", "login succeed."));
  EXPECT_FALSE(equals_ignoring_ascii_case("login succeed", "login succeed."));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É is not é here
}

TEST(UnicodeText, ReplacesEachMaximalInvalidSubsequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"ok", "ok"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong form
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
}

}  // namespace
}  // namespace tarvo::unicode_text
