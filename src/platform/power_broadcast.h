#pragma once

#include "core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo::platform {

// The power broadcast type of the automatic resume from sleep (Windows' PBT_APMRESUMEAUTOMATIC);
// the only one the Linux watch reports.
inline constexpr std::uint32_t kPowerResumeAutomatic = 18;

// How a watch learns of resumes, where the system offers more than one way.
struct ResumeSource {
  // True for the fallback that polls the clocks, false for the system's own notification.
  bool polls = false;
  // What it listens to, and why the notification cannot be had when it polls.
  std::string detail;
};

// Calls its callback with each power broadcast type, on a thread that is not the caller's, until
// it is destroyed. A failure to unregister goes to `on_unregister_failure` from the destructor;
// the callback then stays allocated, as the system may still call it. Where the system has more
// than one way to learn of a resume (Linux), `on_source` is called once, from the watch's own
// thread, with the one that runs; elsewhere never.
class PowerBroadcastWatch {
 public:
  struct State;

  PowerBroadcastWatch(PowerBroadcastWatch&&) noexcept;
  PowerBroadcastWatch& operator=(PowerBroadcastWatch&&) noexcept;
  ~PowerBroadcastWatch();

  static Result<PowerBroadcastWatch> start(
      std::function<void(std::uint32_t type)> on_broadcast,
      std::function<void(const AppError&)> on_unregister_failure,
      std::function<void(const ResumeSource&)> on_source);

 private:
  explicit PowerBroadcastWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarvo::platform
