/*
 * Checks how a log record's time and texts are prepared: the time is shifted by an offset and
 * printed, over-long texts lose their middle, and malformed UTF-8 is replaced. The cutting tests
 * build texts around the byte limit and compare exact positions, since a cut must neither exceed
 * the limit nor split a character. The last test checks that copied records share their texts.
 */
#include "core/encoding.h"
#include "logging/log_record.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarvo {
namespace {

using namespace std::chrono;

// Thirty bytes in UTF-8. The number in it is fixed text: a text one byte over the limit gets the
// same marker as one of 200,000 bytes.
constexpr std::string_view kMarker = "\n..此处省略114514个字..\n";

sys_seconds utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(LogTime, FormatsTheShiftedCalendarTime) {
  struct Case {
    sys_time<milliseconds> utc;
    std::optional<long> offset;
    const char* text;
  };
  // Offsets are seconds added to UTC. 93,599 (25:59:59) is still applied in either direction;
  // 93,600 is ignored like a missing offset, which leaves the UTC time.
  const Case cases[] = {
      {utc(2026, 3, 7, 1, 5, 2), 8 * 3600, "2026/3/7 09:05:02"},
      // Fractions are dropped, not rounded.
      {utc(2026, 3, 7, 9, 5, 2) + milliseconds(999), 0, "2026/3/7 09:05:02"},
      {utc(2026, 12, 31, 23, 59, 59), 1, "2027/1/1 00:00:00"},
      {utc(2026, 3, 1, 0, 0, 0), -1, "2026/2/28 23:59:59"},
      {utc(2026, 3, 7, 0, 0, 0), 93'599, "2026/3/8 01:59:59"},
      {utc(2026, 3, 7, 0, 0, 0), -93'599, "2026/3/5 22:00:01"},
      {utc(2026, 3, 7, 9, 5, 2), 93'600, "2026/3/7 09:05:02"},
      {utc(2026, 3, 7, 9, 5, 2), -93'600, "2026/3/7 09:05:02"},
      {utc(2026, 3, 7, 9, 5, 2), std::nullopt, "2026/3/7 09:05:02"},
      {utc(2024, 2, 28, 20, 0, 0), 4 * 3600, "2024/2/29 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_time(c.utc, c.offset), c.text);
}

TEST(LogTruncation, KeepsTextsUpToTheLimitWhole) {
  const std::string exact(kMaxLogTextBytes, 'a');
  EXPECT_EQ(truncate_log_text(exact), exact);
}

TEST(LogTruncation, KeepsHeadAndTailAroundTheMarker) {
  std::string text(kMaxLogTextBytes + 1, 'a');
  text.front() = 'H';
  text.back() = 'T';
  const std::string out = truncate_log_text(text);
  ASSERT_LE(out.size(), kMaxLogTextBytes);
  // 65,521 + 30 + 65,521 = 131,072 bytes.
  EXPECT_EQ(out.size(), 65'521 + kMarker.size() + 65'521);
  EXPECT_EQ(out.substr(65'521, kMarker.size()), kMarker);
  EXPECT_EQ(out.front(), 'H');
  EXPECT_EQ(out.back(), 'T');
}

TEST(LogTruncation, CutsOnCharacterBoundaries) {
  // "设" is three bytes; put one across byte 65,521 and one across the tail's start.
  const std::string ch = "设";
  std::string text(65'520, 'a');
  text += ch;  // bytes 65,520..65,522
  text += std::string(200'000 - text.size(), 'b');
  const std::size_t tail_cut = text.size() - 65'521;
  // tail_cut is 134,479, so the character fills bytes 134,478 to 134,480 and the tail has to start
  // at 134,481. Swapping three bytes for three keeps the size, on which tail_cut depends.
  text.replace(tail_cut - 1, 3, ch);  // bytes tail_cut-1..tail_cut+1
  ASSERT_EQ(text.size(), 200'000u);
  ASSERT_TRUE(encoding::is_valid_utf8(text));

  const std::string out = truncate_log_text(text);
  EXPECT_TRUE(encoding::is_valid_utf8(out));
  EXPECT_LE(out.size(), kMaxLogTextBytes);
  const std::size_t marker = out.find(kMarker);
  ASSERT_EQ(marker, 65'520u);  // the head stops before the split character
  // The tail starts at the first whole character after the cut.
  EXPECT_EQ(out.substr(marker + kMarker.size()), text.substr(tail_cut + 2));
}

TEST(LogText, ReplacesMalformedUtf8) {
  EXPECT_EQ(to_valid_utf8("设置"), "设置");
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Each bad byte gets its own replacement character, so two leftover bytes give two.
  EXPECT_EQ(to_valid_utf8("\xE8\xAE"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut-off character
  EXPECT_EQ(to_valid_utf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong NUL
}

TEST(LogRecordCopy, SharesItsTexts) {
  LogRecord a;
  a.message = SharedText(std::string(1000, 'm'));
  a.detail = SharedText("d");
  const LogRecord b = a;
  // Equal addresses, not just equal contents, show that the copy did not duplicate the string.
  EXPECT_EQ(&a.message.str(), &b.message.str());
  EXPECT_EQ(&a.detail.str(), &b.detail.str());
}

}  // namespace
}  // namespace tarvo
