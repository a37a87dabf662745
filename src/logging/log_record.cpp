/*
 * Shapes the texts that go into a log record: the local time, a bounded length and valid UTF-8.
 * The functions share no state and each returns a new string or the text it was given. Cutting
 * looks only at continuation bytes and does not check the text, while the UTF-8 repair checks
 * every sequence and can make a text longer.
 */
#include "logging/log_record.h"

#include "core/encoding.h"

#include <cstdio>

namespace tarvo {
namespace {

constexpr long kMaxOffsetSeconds = 93'599;
// Two kept ends and the marker's 30 bytes fill the limit exactly: 2 * 65,521 + 30 = 131,072. A
// longer marker needs a smaller value here.
constexpr std::size_t kKeptBytes = 65'521;
constexpr std::string_view kOmitted = "\n..此处省略114514个字..\n";

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // The lead byte only gives the length; checking the whole slice also turns down a lead byte
  // followed by the wrong bytes.
  return encoding::is_valid_utf8(s.substr(i, len)) ? len : 0;
}

}  // namespace

std::string_view log_level_text(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "Info";
    case LogLevel::Warn: return "Warn";
    case LogLevel::Error: return "Error";
  }
  return "Error";
}

std::string format_log_time(std::chrono::system_clock::time_point utc,
                            std::optional<long> local_offset) {
  using namespace std::chrono;
  auto t = floor<seconds>(utc);
  if (local_offset && *local_offset >= -kMaxOffsetSeconds && *local_offset <= kMaxOffsetSeconds)
    t += seconds(*local_offset);
  // The offset is added before the split into day and clock, so the date rolls over with it:
  // 2024/1/31 20:00:00 with an offset of 28,800 gives 2024/2/1 04:00:00.
  const auto day = floor<days>(t);
  const year_month_day date(day);
  const hh_mm_ss clock(t - day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%u/%u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buf;
}

std::string truncate_log_text(std::string text) {
  const std::size_t n = text.size();
  if (n <= kMaxLogTextBytes) return text;
  std::size_t head = kKeptBytes;
  // text[head] is the first byte dropped; if it continues a character, the cut moves back to that
  // character's start. Three steps are enough, as a UTF-8 character has at most three continuation
  // bytes.
  for (int i = 0; i < 3 && is_continuation(text[head]); ++i) --head;
  std::size_t tail = n - kKeptBytes;
  // The tail start moves forward, so both adjustments only shorten the result and the limit still
  // holds.
  for (int i = 0; i < 3 && tail < n && is_continuation(text[tail]); ++i) ++tail;
  std::string out;
  out.reserve(head + kOmitted.size() + (n - tail));
  out.append(text, 0, head);
  out.append(kOmitted);
  out.append(text, tail);
  return out;
}

std::string to_valid_utf8(std::string text) {
  if (encoding::is_valid_utf8(text)) return text;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = sequence_length(text, i);
    // One bad byte is replaced at a time, so a character cut off after two of its three bytes
    // gives two U+FFFD. Each replacement takes three bytes.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace tarvo
