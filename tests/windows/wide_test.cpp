/*
 * Checks conversion between UTF-16 and UTF-8 both ways: unpaired surrogates survive a round trip,
 * while malformed bytes become U+FFFD.
 */
#include "platform/windows/wide.h"

#include <gtest/gtest.h>

namespace tarvo::platform::windows {
namespace {

TEST(Wide, RoundTripsEveryForm) {
  // DC00 before D800 is in reverse order, so it counts as two lone surrogates, not a pair.
  const std::wstring cases[] = {
      L"",
      L"ascii",
      L"校园网 ñ",
      L"\U0001F600 pair",
      {L'a', static_cast<wchar_t>(0xD800), L'b'},
      {static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)},
      {static_cast<wchar_t>(0xDBFF)},
  };
  for (const auto& w : cases) EXPECT_EQ(to_wide(to_utf8(w)), w);
}

TEST(Wide, Utf8Encoding) {
  EXPECT_EQ(to_utf8(L"\u00e9\u4e2d\U0001F600"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // A lone surrogate takes the plain three-byte form: DFFF splits into D, 3F, 3F, giving ED BF BF.
  EXPECT_EQ(to_utf8(std::wstring{static_cast<wchar_t>(0xDFFF)}), "\xED\xBF\xBF");
}

TEST(Wide, MalformedBytesBecomeReplacementCharacters) {
  // Each rejected byte yields its own U+FFFD. Literals are split before "b" because a hex escape
  // would absorb it.
  const struct {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"\xFF", L"\uFFFD"},
      {"a\x80"
       "b",
       L"a\uFFFD"
       L"b"},
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong slash
      {"\xE4\xB8", L"\uFFFD\uFFFD"},                      // cut short
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
  };
  for (const auto& c : cases) EXPECT_EQ(to_wide(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tarvo::platform::windows
