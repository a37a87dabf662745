/*
 * Checks Pattern: what a match reports, how it treats Unicode text, and how it behaves on bad
 * subjects and bad patterns. A pattern is compiled first and then used for searches, and a search
 * without a match gives an empty result.
 */
#include "networking/pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvo {
namespace {

TEST(Pattern, ReportsGroupsAndUnsetGroups) {
  const auto p = Pattern::compile_or_stop("(a)(x)?(b)", "valid test pattern");
  const auto m = p.find("zzab");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 2u);
  EXPECT_EQ(m->end, 4u);
  // Group 0 is the whole match, so three pairs of parentheses give four entries, with the unused
  // (x)? present but unset.
  ASSERT_EQ(m->groups.size(), 4u);
  EXPECT_EQ(m->groups[0], "ab");
  EXPECT_FALSE(m->groups[2]);
  EXPECT_EQ(m->groups[3], "b");
  EXPECT_FALSE(p.find("ba"));
}

TEST(Pattern, UsesUnicodeClasses) {
  const auto space = Pattern::compile_or_stop(R"(^a\s+b$)", "valid test pattern");
  EXPECT_TRUE(
      space.find("a\xE3\x80\x80\xC2\xA0"
                 "b"));  // U+3000, U+00A0
  const auto word_end = Pattern::compile_or_stop(R"(5\b)", "valid test pattern");
  EXPECT_TRUE(word_end.find("5 "));
  EXPECT_FALSE(word_end.find("5\xC3\xA9"));  // é is a word character
  const auto caseless = Pattern::compile_or_stop("(?i)acid", "valid test pattern");
  EXPECT_TRUE(caseless.find("ACID"));
}

TEST(Pattern, InvalidUtf8SubjectFindsNothing) {
  const auto p = Pattern::compile_or_stop("a", "valid test pattern");
  EXPECT_FALSE(
      p.find("\xFF"
             "a"));
}

TEST(Pattern, CatastrophicBacktrackingEndsAtTheLimit) {
  const auto p = Pattern::compile_or_stop("^(a+)+$", "valid test pattern");
  // The final "!" rules out a match, and the nested repeats can split 64 letters in exponentially
  // many ways, so an unlimited search would not end in time.
  const std::string subject = std::string(64, 'a') + "!";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(p.find(subject));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(PatternDeathTest, AnInvalidPatternStopsTheProgram) {
  EXPECT_DEATH(Pattern::compile_or_stop("(", "valid test pattern"), "");
}

}  // namespace
}  // namespace tarvo
