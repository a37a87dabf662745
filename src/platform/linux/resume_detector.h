#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tarvo::platform::linux_detail {

// How long the system has been suspended since boot: CLOCK_BOOTTIME runs on through a suspend,
// CLOCK_MONOTONIC stops.
std::chrono::nanoseconds system_suspended_time();

// Reads the suspended time every `interval` and calls `on_resume` when it grew by more than
// `threshold` since the last reading; the fallback where the system sends no notification.
class ResumeDetector {
 public:
  ResumeDetector(std::function<std::chrono::nanoseconds()> suspended_time,
                 std::chrono::milliseconds interval, std::chrono::nanoseconds threshold,
                 std::function<void()> on_resume);
  ResumeDetector(const ResumeDetector&) = delete;
  ResumeDetector& operator=(const ResumeDetector&) = delete;

  // Polls on the calling thread until `stop` has been asked, also when it was asked before.
  void run();
  // Safe from any thread; does not wait for the next reading.
  void stop();

 private:
  std::function<std::chrono::nanoseconds()> suspended_time_;
  std::chrono::milliseconds interval_;
  std::chrono::nanoseconds threshold_;
  std::function<void()> on_resume_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace tarvo::platform::linux_detail
