/*
 * Pins down parsing and ordering of semantic versions. parse_semver splits text into three
 * numbers, pre-release and build identifiers, or returns an error with a text; compare_precedence
 * then orders two parsed versions. The tests cover accepted forms, refused forms, a chain of
 * rising versions and the neutrality of build metadata.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::update {
namespace {

TEST(SemVer, ParsesTheStandardsForms) {
  // "x-y" stays one identifier because only dots separate them, and "007" is allowed since the ban
  // on leading zeros does not extend to build metadata.
  auto v = parse_semver("1.22.333-rc.1.x-y+build.007");
  ASSERT_TRUE(v) << v.error().full_form();
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007"}));
  // This is 2^64 - 1, the largest value a 64-bit field holds; the refusal test below uses the next
  // number up.
  auto big = parse_semver("18446744073709551615.0.0");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->major, 18446744073709551615ull);
}

TEST(SemVer, RefusesWhatTheStandardDoesNotAllow) {
  // The prefix v of a release tag is refused here, so callers have to remove it before parsing.
  // "0.0.9-01" fails for the leading zero in a numeric pre-release identifier.
  for (const char* text :
       {"",           "v0.0.9",  "V0.0.9",   " 0.0.9",    "0.0.9 ",  "0.9",
        "0.0.09",     "00.0.9",  "0.0.9-01", "0.0.9-",    "0.0.9+",  "0.0.9-a..b",
        "0.0.9+a..b", "vv0.0.9", "v",        "0.0.9-a_b", "0.0.9.1", "18446744073709551616.0.0",
        "1..2",       "0.0.-1"}) {
    auto v = parse_semver(text);
    EXPECT_FALSE(v) << "'" << text << "'";
    if (!v) {
      EXPECT_FALSE(v.error().full_form().empty());
    }
  }
}

TEST(SemVer, PrecedenceFollowsTheStandardsChain) {
  // Each entry must rank below the next. Numeric identifiers compare by value, so beta.2 comes
  // before beta.11, though as text it would come after. The two long numbers exceed 64 bits and
  // must still be ordered by size, and a numeric identifier ranks below one with letters.
  const std::vector<std::string> ascending = {"0.0.7",
                                              "0.0.8-rc.1",
                                              "0.0.8",
                                              "0.0.9-rc.1",
                                              "0.0.9",
                                              "1.0.0-alpha",
                                              "1.0.0-alpha.1",
                                              "1.0.0-alpha.beta",
                                              "1.0.0-beta",
                                              "1.0.0-beta.2",
                                              "1.0.0-beta.11",
                                              "1.0.0-rc.1",
                                              "1.0.0",
                                              "1.0.1",
                                              "1.1.0",
                                              "2.0.0-99999999999999999999999",
                                              "2.0.0-100000000000000000000000",
                                              "2.0.0-a",
                                              "2.0.0"};
  // Only neighbours are compared, in both directions, so a new entry must go in at its proper
  // rank.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto a = parse_semver(ascending[i]);
    auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_TRUE(compare_precedence(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_precedence(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemVer, BuildMetadataIsIgnored) {
  auto a = parse_semver("0.0.8+build.7");
  auto b = parse_semver("0.0.8");
  auto c = parse_semver("0.0.8+other");
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(compare_precedence(*a, *b) == 0);
  EXPECT_TRUE(compare_precedence(*a, *c) == 0);
}

}  // namespace
}  // namespace tarvo::update
