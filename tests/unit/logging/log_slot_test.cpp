/*
 * Checks where a log record goes: into the installed queue when that can take it at once,
 * otherwise to standard output. LogSlot::deliver makes the choice, and install sets the queue,
 * once. The tests hold the receiving end themselves with no thread reading it, so they decide when
 * the queue is full, closed or without a sender. The last test covers how make_log_record fills a
 * record.
 */
#include "logging/log.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace tarvo {
namespace {

using testing::make_record;

// An empty result means that the record was queued, not printed.
std::string printed_by(LogSlot& slot, LogRecord record) {
  testing::StdoutCapture out;
  slot.deliver(std::move(record));
  return out.finish();
}

TEST(LogSlot, PrintsRecordsBeforeASenderIsInstalled) {
  LogSlot slot;
  EXPECT_EQ(printed_by(slot, make_record("无法读取配置文件", LogLevel::Error, "a: b")),
            "2026/3/7 09:05:02 Error 无法读取配置文件\na: b\n");
  EXPECT_EQ(printed_by(slot, make_record("started", LogLevel::Warn)),
            "2026/3/7 09:05:02 Warn started\n");
}

TEST(LogSlot, IsSetOnce) {
  LogSlot slot;
  auto [first, rx1] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [second, rx2] = make_queue<LogCommand>(kLogQueueCapacity);
  ASSERT_TRUE(slot.install(first.downgrade()).ok());
  Status again = slot.install(second.downgrade());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().full_form(), "日志线程已经启动");

  // Records still go to the first queue.
  EXPECT_EQ(printed_by(slot, make_record("one")), "");
  EXPECT_TRUE(rx1.try_recv().has_value());
  EXPECT_FALSE(rx2.try_recv().has_value());
}

TEST(LogSlot, PrintsWhatTheQueueCannotTakeAtOnce) {
  LogSlot slot;
  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  ASSERT_TRUE(slot.install(tx.downgrade()).ok());
  // Nothing reads the queue here, so 128 records fill it and the next one is printed instead of
  // waiting for room.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(printed_by(slot, make_record("queued")), "");
  EXPECT_EQ(printed_by(slot, make_record("129th")), "2026/3/7 09:05:02 Info 129th\n");
  ASSERT_TRUE(rx.try_recv().has_value());
  EXPECT_EQ(printed_by(slot, make_record("room again")), "");

  rx.close();
  EXPECT_EQ(printed_by(slot, make_record("closed")), "2026/3/7 09:05:02 Info closed\n");
}

TEST(LogSlot, DoesNotKeepTheQueueOpen) {
  LogSlot slot;
  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  ASSERT_TRUE(slot.install(tx.downgrade()).ok());
  { auto gone = std::move(tx); }
  EXPECT_EQ(printed_by(slot, make_record("late")), "2026/3/7 09:05:02 Info late\n");
  // The only full sender died with the block above. If the slot's downgraded sender kept the queue
  // open, this call would block instead of returning empty.
  EXPECT_FALSE(rx.recv_blocking().has_value());
}

TEST(LogMessage, StampsTimeAndKeepsTextsWithinLimits) {
  LogRecord r = make_log_record(LogLevel::Warn, std::string(200'000, 'm'), "bad \xFF byte",
                                "src\\logging\\mod", 4'294'967'295u);
  // The time comes from the clock, so only its form is checked: month and day without leading
  // zeros, the time of day with them.
  EXPECT_TRUE(
      std::regex_match(r.time.str(), std::regex(R"(\d{4,}/([1-9]|1[0-2])/([1-9]|[12]\d|3[01]) )"
                                                R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)")))
      << r.time.str();
  EXPECT_EQ(r.level, LogLevel::Warn);
  EXPECT_LE(r.message.size(), kMaxLogTextBytes);
  EXPECT_EQ(r.detail.str(), "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(r.source_file.str(), "src\\logging\\mod");
  // 4,294,967,295 is 2^32 - 1, too large for a signed 32-bit number, and is stored as -1.
  EXPECT_EQ(r.source_line, -1);
  EXPECT_EQ(r.build_id.size(), 7u);
}

}  // namespace
}  // namespace tarvo
