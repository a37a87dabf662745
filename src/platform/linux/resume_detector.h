#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::platform::linux_detail {

// How long the system has been suspended since boot: CLOCK_BOOTTIME runs on through a suspend,
// CLOCK_MONOTONIC stops.
std::chrono::nanoseconds system_suspended_time();

// Reads the suspended time every `interval` on a thread of its own and calls `on_resume` when it
// grew by more than `threshold` since the last reading. Stops and joins when destroyed.
class ResumeDetector {
 public:
  ResumeDetector(std::function<std::chrono::nanoseconds()> suspended_time,
                 std::chrono::milliseconds interval, std::chrono::nanoseconds threshold,
                 std::function<void()> on_resume);
  ResumeDetector(const ResumeDetector&) = delete;
  ResumeDetector& operator=(const ResumeDetector&) = delete;
  ~ResumeDetector();

 private:
  void run();

  std::function<std::chrono::nanoseconds()> suspended_time_;
  std::chrono::milliseconds interval_;
  std::chrono::nanoseconds threshold_;
  std::function<void()> on_resume_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tarvo::platform::linux_detail
