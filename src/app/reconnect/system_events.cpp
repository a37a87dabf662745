/*
 * Connects the platform's network and power notifications to the scheduler's channels and returns
 * both registrations as one object. Each start function logs its own failure and returns empty, so
 * a listener that fails does not keep the other from starting. The callbacks own the handler or
 * the sender they use and do not refer back to the ReconnectHandle that was passed in.
 */
#include "app/reconnect/system_events.h"

#include "app/reconnect/network_status_handler.h"
#include "app/reconnect/power_broadcast.h"
#include "logging/log.h"

namespace tarvo::reconnect {
namespace {

void log_listen_failure(const char* event_name, const AppError& error) {
  log_message(LogLevel::Error, std::string("无法监听") + event_name, error.diagnostic(),
              "src\\app\\reconnect\\system_events", 32);
}

// Once per run, so the log says whether resumes come from the system or from polling.
void log_resume_source(const platform::ResumeSource& source) {
  log_message(LogLevel::Info, source.polls ? "睡眠唤醒改由时钟检测" : "睡眠唤醒由系统通知",
              source.detail, "src\\app\\reconnect\\system_events", __LINE__);
}

void log_unregister_failure(const AppError& error) {
  log_message(LogLevel::Error, "无法取消睡眠唤醒监听", error.diagnostic(),
              "src\\service\\windows\\power_watcher", 80);
}

std::optional<platform::NetworkStatusWatch> start_network_listener(
    const WatchSender<std::uint64_t>& generation) {
  // The watch's callback holds the only reference: the handler and its sender go with it.
  auto handler = std::make_shared<NetworkStatusHandler>(generation, platform::network_snapshot);
  // The handler took its first snapshot when it was made, so an event that arrives during
  // registration already has something to be compared with.
  auto watch = platform::NetworkStatusWatch::start([handler] { handler->on_status_changed(); });
  if (!watch) {
    log_listen_failure("网络变化", watch.error());
    return std::nullopt;
  }
  return std::move(watch).value();
}

std::optional<platform::PowerBroadcastWatch> start_resume_listener(
    const Sender<PowerEvent>& power_events) {
  // Holds its own sender, and is mutable because on_power_broadcast takes the sender by non-const
  // reference.
  auto on_broadcast = [events = power_events](std::uint32_t type) mutable {
    on_power_broadcast(events, type);
  };
  auto watch = platform::PowerBroadcastWatch::start(std::move(on_broadcast), log_unregister_failure,
                                                    log_resume_source);
  if (!watch) {
    log_listen_failure("睡眠唤醒", watch.error());
    return std::nullopt;
  }
  return std::move(watch).value();
}

}  // namespace

SystemEventWatcher::SystemEventWatcher(std::optional<platform::NetworkStatusWatch> network,
                                       std::optional<platform::PowerBroadcastWatch> power)
    : network_(std::move(network)), power_(std::move(power)) {}

SystemEventWatcher::~SystemEventWatcher() {
  // The explicit order matters: left to themselves, the members would be destroyed in reverse
  // order of declaration, the resume listener first.
  network_.reset();
  power_.reset();
}

std::shared_ptr<SystemEventWatcher> start_reconnect_listeners(const ReconnectHandle& handle) {
  auto network = start_network_listener(handle.network_generation);
  auto power = start_resume_listener(handle.power_events);
  return std::make_shared<SystemEventWatcher>(std::move(network), std::move(power));
}

}  // namespace tarvo::reconnect
