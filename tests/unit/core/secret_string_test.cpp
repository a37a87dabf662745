/*
 * Checks that SecretString passes its text on without leaving a readable copy behind: moves empty
 * the source, take() clears the string it consumed, and wipe() zeroes raw bytes.
 */
#include "core/secret_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvo {
namespace {

TEST(SecretString, MoveLeavesTheSourceEmpty) {
  SecretString a("campus-password");
  SecretString b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.view(), "");
  EXPECT_EQ(b.view(), "campus-password");
  SecretString c;
  c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c.view(), "campus-password");
}

TEST(SecretString, TakeWipesTheSourceBuffer) {
  // Three characters normally sit inside the std::string object and a hundred on the heap, so both
  // kinds of storage are covered.
  for (std::size_t length : {std::size_t{3}, std::size_t{100}}) {
    std::string source(length, 'p');
    // The address is fetched before take() empties source, so that the loop below can look at the
    // old bytes.
    const char* buffer = source.data();
    SecretString secret = SecretString::take(std::move(source));
    EXPECT_EQ(secret.view(), std::string(length, 'p'));
    EXPECT_TRUE(source.empty());
    for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
  }
}

TEST(SecretString, AppendGrowsAndKeepsATerminatedCopy) {
  SecretString s;
  EXPECT_STREQ(s.data(), "");
  for (int i = 0; i < 50; ++i) s.append("ab");
  EXPECT_EQ(s.size(), 100u);
  EXPECT_EQ(std::strlen(s.data()), 100u);
  SecretString copy = s.clone();
  EXPECT_TRUE(copy == s);
  // Appending to the clone must not reach s, so equality ends here.
  copy.append("c");
  EXPECT_FALSE(copy == s);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(copy == SecretString());
}

TEST(SecretString, WipeZeroesEveryByte) {
  unsigned char bytes[16];
  std::memset(bytes, 0xA5, sizeof bytes);
  wipe(bytes, sizeof bytes);
  for (unsigned char b : bytes) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace tarvo
