/*
 * Notices that the machine has slept by watching how far two kernel clocks drift apart. The
 * polling loop compares each reading with the one before, until a flag set under the mutex ends
 * its wait.
 */
#include "platform/linux/resume_detector.h"

#include <time.h>

namespace tarvo::platform::linux_detail {
namespace {

std::chrono::nanoseconds read_clock(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

std::chrono::nanoseconds system_suspended_time() {
  return read_clock(CLOCK_BOOTTIME) - read_clock(CLOCK_MONOTONIC);
}

ResumeDetector::ResumeDetector(std::function<std::chrono::nanoseconds()> suspended_time,
                               std::chrono::milliseconds interval,
                               std::chrono::nanoseconds threshold, std::function<void()> on_resume)
    : suspended_time_(std::move(suspended_time)),
      interval_(interval),
      threshold_(threshold),
      on_resume_(std::move(on_resume)) {}

void ResumeDetector::run() {
  auto last = suspended_time_();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    // Unlocked during the reading and the callback, so that `stop` need not wait for them and the
    // callback may call it.
    lock.unlock();
    const auto now = suspended_time_();
    if (now - last > threshold_) on_resume_();
    // With a threshold of 2 s, 10 s growing to 13 s reports once; the next 13 s is silent.
    last = now;
    lock.lock();
  }
}

void ResumeDetector::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

}  // namespace tarvo::platform::linux_detail
