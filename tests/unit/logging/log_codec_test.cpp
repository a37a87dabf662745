/*
 * Checks the binary form of a log record: one record against fixed bytes, then round trips through
 * encoder and decoder for three levels and for line numbers at the ends of their range.
 */
#include "logging/log_codec.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(LogCodec, EncodesTheKnownRecord) {
  LogRecord r;
  r.time = SharedText("2026/3/7 09:05:02");
  r.level = LogLevel::Info;
  r.message = SharedText("设置已保存");
  r.source_file = SharedText("src\\app\\storage\\settings");
  r.source_line = 98;
  r.build_id = SharedText("abcdef1");
  // 0x47 is 71, the 75 bytes less the four of the little-endian length itself. Then come an empty
  // detail, 0x18 = 24 bytes of source file, level 0 and the line: 98 is zigzag-coded as 196, which
  // makes the varint C4 01.
  const encoding::Bytes expected = {
      0x47, 0x00, 0x00, 0x00, 0x00, 0x18, 0x73, 0x72, 0x63, 0x5C, 0x61, 0x70, 0x70, 0x5C, 0x73,
      0x74, 0x6F, 0x72, 0x61, 0x67, 0x65, 0x5C, 0x73, 0x65, 0x74, 0x74, 0x69, 0x6E, 0x67, 0x73,
      0x00, 0xC4, 0x01, 0x0F, 0xE8, 0xAE, 0xBE, 0xE7, 0xBD, 0xAE, 0xE5, 0xB7, 0xB2, 0xE4, 0xBF,
      0x9D, 0xE5, 0xAD, 0x98, 0x07, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x31, 0x11, 0x32, 0x30,
      0x32, 0x36, 0x2F, 0x33, 0x2F, 0x37, 0x20, 0x30, 0x39, 0x3A, 0x30, 0x35, 0x3A, 0x30, 0x32};
  ASSERT_EQ(expected.size(), 75u);
  const encoding::Bytes bytes = testing::encode(r);
  EXPECT_EQ(bytes, expected);
  auto back = decode_log_record(std::span(bytes).subspan(4));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, r);
}

TEST(LogCodec, RoundTripsEveryLevelAndExtremeLines) {
  // Zigzag coding maps -1 to 1 and INT32_MIN to 4294967295, so the extremes need the longest
  // varints.
  for (std::int32_t line : {0, -1, 113, INT32_MAX, INT32_MIN}) {
    for (LogLevel level : {LogLevel::Info, LogLevel::Warn, LogLevel::Error}) {
      LogRecord r = testing::make_record("消息", level, "detail: cause");
      r.source_line = line;
      const encoding::Bytes bytes = testing::encode(r);
      auto back = decode_log_record(std::span(bytes).subspan(4));
      ASSERT_TRUE(back.has_value()) << line;
      EXPECT_EQ(*back, r);
    }
  }
}

}  // namespace
}  // namespace tarvo
