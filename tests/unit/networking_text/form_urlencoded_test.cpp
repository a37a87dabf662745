/*
 * Checks form encoding and parsing against tables of inputs and expected bytes. The encoder adds
 * to a string the caller already holds, while the parser returns a list of name and value pairs in
 * input order. Repeated bytes such as "\xC3\xA9" appear in both tables, so the two directions are
 * held to the same rules.
 */
#include "networking/form_urlencoded.h"

#include <gtest/gtest.h>

namespace tarvo::form_urlencoded {
namespace {

struct EncodeCase {
  std::string in;
  std::string out;
};

TEST(FormUrlencoded, EncodesEachByteByTheFormRules) {
  const EncodeCase cases[] = {
      {"azAZ09*-._", "azAZ09*-._"},
      {"a b", "a+b"},
      {",0,", "%2C0%2C"},
      {"{MD5}", "%7BMD5%7D"},
      {"/+=&?#%", "%2F%2B%3D%26%3F%23%25"},
      {"~!'()", "%7E%21%27%28%29"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_component(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(FormUrlencoded, WritesPairsInTheGivenOrderWithEmptyValues) {
  // The prefix must survive in front of the pairs. The & inside "p&q" comes out as %26, so it
  // cannot be taken for a separator.
  std::string out = "x?";
  append_pairs(out, {{"z", "1"}, {"a", ""}, {"m n", "p&q"}});
  EXPECT_EQ(out, "x?z=1&a=&m+n=p%26q");
}

TEST(FormUrlencoded, WritesAParsedListBackInOrder) {
  const std::vector<Pair> pairs = {{"ip", "10.0.0.1"}, {"ssid", "a b"}};
  std::string out;
  append_pairs(out, pairs);
  EXPECT_EQ(out, "ip=10.0.0.1&ssid=a+b");
}

struct ParseCase {
  std::string in;
  std::vector<std::pair<std::string, std::string>> pairs;
};

TEST(FormUrlencoded, ParsesPiecesNamesAndValues) {
  const ParseCase cases[] = {
      {"a=1&&b=2&c", {{"a", "1"}, {"b", "2"}, {"c", ""}}},
      {"&&", {}},
      {"", {}},
      {"a=b=c", {{"a", "b=c"}}},
      {"=v", {{"", "v"}}},
      {"ac_id=%2B7&x=+%20", {{"ac_id", "+7"}, {"x", "  "}}},
      {"p=%zz%4&q=%41", {{"p", "%zz%4"}, {"q", "A"}}},
      {"n=%C3%A9", {{"n", "\xC3\xA9"}}},
      {"n=%FF", {{"n", "\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.in);
    // A wrong size ends the test here, before the loop could index past the end of the expected
    // pairs.
    ASSERT_EQ(parsed.size(), c.pairs.size()) << c.in;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].name, c.pairs[i].first) << c.in;
      EXPECT_EQ(parsed[i].value, c.pairs[i].second) << c.in;
    }
  }
}

}  // namespace
}  // namespace tarvo::form_urlencoded
