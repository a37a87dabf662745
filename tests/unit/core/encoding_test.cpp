/*
 * Pins the bytes of the varint encoding: signed values are zigzag-mapped, then split into
 * seven-bit groups, lowest first, with the high bit set when more follow. The vectors are written,
 * compared and read back; further tests read padded and oversized input.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarvo::encoding {
namespace {

struct I32Case {
  std::int32_t value;
  Bytes bytes;
};

TEST(Encoding, I32VarintVectors) {
  // For example, 3600 zigzags to 7200: its low seven bits are 0x20, written as 0xA0, and the
  // remaining 56 is 0x38.
  const I32Case cases[] = {
      {0, {0x00}},
      {-1, {0x01}},
      {1, {0x02}},
      {60, {0x78}},
      {63, {0x7E}},
      {64, {0x80, 0x01}},
      {3600, {0xA0, 0x38}},
      {std::numeric_limits<std::int32_t>::max(), {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
      {std::numeric_limits<std::int32_t>::min(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto& c : cases) {
    Bytes out;
    Writer(out).put_i32(c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    Reader reader{std::span<const std::uint8_t>(c.bytes)};
    auto back = reader.get_i32();
    ASSERT_TRUE(back.ok()) << c.value;
    EXPECT_EQ(back.value(), c.value);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(Encoding, NonMinimalVarintIsAccepted) {
  const Bytes bytes{0x81, 0x00};
  Reader reader{std::span<const std::uint8_t>(bytes)};
  auto v = reader.get_u32();
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value(), 1u);
  EXPECT_TRUE(reader.at_end());
}

TEST(Encoding, FiveByteVarintWithTooLargeLastByteIsRejected) {
  // The fifth byte starts at bit 28, so 0x0F is the most that fits in 32 bits.
  const Bytes bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x10};
  Reader reader{std::span<const std::uint8_t>(bytes)};
  auto v = reader.get_u32();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().full_form(), "varint is too long");
}

}  // namespace
}  // namespace tarvo::encoding
