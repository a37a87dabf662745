#include "platform/linux/resume_detector.h"
#include "platform/power_broadcast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarvo::platform {
namespace {

using namespace std::chrono_literals;

struct ResumeLog {
  void hit() {
    std::lock_guard lock(mutex);
    ++resumes;
    cv.notify_all();
  }
  bool wait_for_count(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return resumes >= n; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return resumes;
  }

  std::mutex mutex;
  std::condition_variable cv;
  int resumes = 0;
};

TEST(ResumeDetector, ReportsOnlyAJumpOfTheSuspendedTimeBeyondTheThreshold) {
  std::atomic<std::int64_t> suspended_ms{1000};
  ResumeLog log;
  auto suspended = [&] { return std::chrono::milliseconds(suspended_ms.load()); };
  linux_detail::ResumeDetector detector(suspended, 5ms, 1s, [&] { log.hit(); });
  suspended_ms += 400;  // below the threshold
  EXPECT_FALSE(log.wait_for_count(1, 100ms));
  suspended_ms += 400;  // together above it, but never in one reading
  EXPECT_FALSE(log.wait_for_count(1, 100ms));
  suspended_ms += 3000;
  EXPECT_TRUE(log.wait_for_count(1, 2s));
  EXPECT_FALSE(log.wait_for_count(2, 100ms)) << "one jump is one resume";
  suspended_ms += 60000;
  EXPECT_TRUE(log.wait_for_count(2, 2s));
}

TEST(ResumeDetector, StopsWithoutWaitingForTheNextReading) {
  ResumeLog log;
  const auto begin = std::chrono::steady_clock::now();
  {
    linux_detail::ResumeDetector detector(linux_detail::system_suspended_time, 1h, 1s,
                                          [&] { log.hit(); });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_EQ(log.count(), 0);
}

TEST(PowerBroadcastWatch, StartsOnTheRealClocksAndStopsAtOnce) {
  ResumeLog log;
  const auto begin = std::chrono::steady_clock::now();
  {
    auto watch =
        PowerBroadcastWatch::start([&](std::uint32_t) { log.hit(); }, [](const AppError&) {});
    ASSERT_TRUE(watch.ok());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << "waited for the next reading";
  EXPECT_EQ(log.count(), 0);
}

}  // namespace
}  // namespace tarvo::platform
