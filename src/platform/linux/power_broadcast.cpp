#include "platform/power_broadcast.h"

#include "platform/linux/resume_detector.h"

namespace tarvo::platform {
namespace {

// A suspend shorter than the threshold goes unnoticed; the two clocks never drift apart
// otherwise.
constexpr std::chrono::milliseconds kPollInterval{5000};
constexpr std::chrono::seconds kResumeThreshold{2};

}  // namespace

struct PowerBroadcastWatch::State {
  explicit State(std::function<void()> on_resume)
      : detector(linux_detail::system_suspended_time, kPollInterval, kResumeThreshold,
                 std::move(on_resume)) {}

  linux_detail::ResumeDetector detector;
};

PowerBroadcastWatch::PowerBroadcastWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
PowerBroadcastWatch::PowerBroadcastWatch(PowerBroadcastWatch&&) noexcept = default;
PowerBroadcastWatch& PowerBroadcastWatch::operator=(PowerBroadcastWatch&&) noexcept = default;
PowerBroadcastWatch::~PowerBroadcastWatch() = default;

// Stopping the poll thread cannot fail, so `on_unregister_failure` is never called here; it is
// taken by value for the platforms that keep it.
Result<PowerBroadcastWatch> PowerBroadcastWatch::start(
    std::function<void(std::uint32_t type)> on_broadcast,
    std::function<void(const AppError&)>) {  // NOLINT(performance-unnecessary-value-param)
  auto on_resume = [cb = std::move(on_broadcast)] { cb(kPowerResumeAutomatic); };
  return PowerBroadcastWatch(std::make_unique<State>(std::move(on_resume)));
}

}  // namespace tarvo::platform
