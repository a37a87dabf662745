#include "platform/linux/resume_detector.h"

#include "platform/thread_name.h"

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
      on_resume_(std::move(on_resume)),
      thread_([this] { run(); }) {}

ResumeDetector::~ResumeDetector() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ResumeDetector::run() {
  set_current_thread_name("tarvo-resume");
  auto last = suspended_time_();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    lock.unlock();
    const auto now = suspended_time_();
    if (now - last > threshold_) on_resume_();
    last = now;
    lock.lock();
  }
}

}  // namespace tarvo::platform::linux_detail
