#include "platform/power_broadcast.h"

#include "platform/linux/logind_sleep_signal.h"
#include "platform/linux/resume_detector.h"
#include "platform/thread_name.h"

#include <mutex>
#include <thread>

namespace tarvo::platform {
namespace {

// A suspend shorter than the threshold goes unnoticed; the two clocks never drift apart
// otherwise.
constexpr std::chrono::milliseconds kPollInterval{5000};
constexpr std::chrono::seconds kResumeThreshold{2};

}  // namespace

// One thread: it asks logind first and waits for its signal, or polls the clocks where logind
// cannot be had.
struct PowerBroadcastWatch::State {
  std::function<void()> on_resume;
  std::function<void(const ResumeSource&)> on_source;
  std::mutex mutex;
  bool stopping = false;
  linux_detail::LogindSleepSignal* logind = nullptr;
  linux_detail::ResumeDetector* poll = nullptr;
  std::thread thread;

  ~State() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      if (logind) logind->stop();
      if (poll) poll->stop();
    }
    thread.join();
  }

  // Publishes the running way so that the destructor can stop it; false when it came first.
  template <typename Way>
  bool publish(Way*& slot, Way* way) {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    slot = way;
    return true;
  }

  void run() {
    set_current_thread_name("tarvo-resume");
    Status connected;
    {
      linux_detail::LogindSleepSignal signal(on_resume);
      if (!publish(logind, &signal)) return;
      connected = signal.connect();
      if (connected) {
        on_source({false, "logind PrepareForSleep on the system bus"});
        signal.run();
      }
      std::lock_guard lock(mutex);
      logind = nullptr;
      if (connected || stopping) return;
    }
    on_source({true, "CLOCK_BOOTTIME against CLOCK_MONOTONIC every 5 s: " +
                         connected.error().full_form()});
    linux_detail::ResumeDetector detector(linux_detail::system_suspended_time, kPollInterval,
                                          kResumeThreshold, on_resume);
    if (!publish(poll, &detector)) return;
    detector.run();
    std::lock_guard lock(mutex);
    poll = nullptr;
  }
};

PowerBroadcastWatch::PowerBroadcastWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
PowerBroadcastWatch::PowerBroadcastWatch(PowerBroadcastWatch&&) noexcept = default;
PowerBroadcastWatch& PowerBroadcastWatch::operator=(PowerBroadcastWatch&&) noexcept = default;
PowerBroadcastWatch::~PowerBroadcastWatch() = default;

// Stopping the thread cannot fail, so `on_unregister_failure` is never called here; it is
// taken by value for the platforms that keep it.
Result<PowerBroadcastWatch> PowerBroadcastWatch::start(
    std::function<void(std::uint32_t type)> on_broadcast,
    std::function<void(const AppError&)>,  // NOLINT(performance-unnecessary-value-param)
    std::function<void(const ResumeSource&)> on_source) {
  auto state = std::make_unique<State>();
  state->on_resume = [cb = std::move(on_broadcast)] { cb(kPowerResumeAutomatic); };
  state->on_source = std::move(on_source);
  state->thread = std::thread([s = state.get()] { s->run(); });
  return PowerBroadcastWatch(std::move(state));
}

}  // namespace tarvo::platform
