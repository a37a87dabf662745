/*
 * Subscribes to the system's suspend and resume notifications and passes the type of each to a
 * callback. The system is given the address of a heap-allocated subscription, which the watch's
 * state owns together with the registration handle. Destroying the state unregisters first and
 * frees the subscription afterwards.
 */
#include "platform/power_broadcast.h"

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <memory>

namespace tarvo::platform {
namespace {

// powrprof's subscription types, which mingw-w64's headers leave out.
using DeviceNotifyCallback = ULONG(CALLBACK*)(PVOID context, ULONG type, PVOID setting);
// The system reads this struct through a bare pointer, so the order and types of the fields must
// stay as they are.
struct DeviceNotifySubscribeParameters {
  DeviceNotifyCallback callback;
  PVOID context;
};
constexpr DWORD kDeviceNotifyCallback = 2;

// What the system calls back with: the parameters point at the subscription itself.
struct Subscription {
  DeviceNotifySubscribeParameters parameters{};
  std::function<void(std::uint32_t)> on_broadcast;
};

// Being noexcept, it ends the program if the callback throws, instead of letting the exception
// unwind into system code.
ULONG CALLBACK on_system_broadcast(PVOID context, ULONG type, PVOID) noexcept {
  static_cast<Subscription*>(context)->on_broadcast(type);
  return 0;
}

}  // namespace

struct PowerBroadcastWatch::State {
  // Set in every State that start() makes, as one is created only after registration succeeded;
  // the destructor relies on that.
  HPOWERNOTIFY handle = nullptr;
  std::unique_ptr<Subscription> subscription;
  std::function<void(const AppError&)> on_unregister_failure;

  // Members are destroyed after this body, so the subscription is still alive while unregistering.
  // The failure callback must not throw, since destructors are noexcept by default.
  ~State() {
    if (UnregisterSuspendResumeNotification(handle)) return;
    on_unregister_failure(AppError::os(static_cast<int>(GetLastError())));
    // The system may still call back into it.
    (void)subscription.release();
  }
};

PowerBroadcastWatch::PowerBroadcastWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
PowerBroadcastWatch::PowerBroadcastWatch(PowerBroadcastWatch&&) noexcept = default;
// Assigning over an active watch destroys its old state and so ends that registration.
PowerBroadcastWatch& PowerBroadcastWatch::operator=(PowerBroadcastWatch&&) noexcept = default;
PowerBroadcastWatch::~PowerBroadcastWatch() = default;

// The system's notification is the only way here, so `on_source` is never called.
Result<PowerBroadcastWatch> PowerBroadcastWatch::start(
    std::function<void(std::uint32_t type)> on_broadcast,
    std::function<void(const AppError&)> on_unregister_failure,
    std::function<void(const ResumeSource&)>) {  // NOLINT(performance-unnecessary-value-param)
  // Allocated on the heap so that its address, which the system keeps as context, stays the same
  // when ownership moves into the State. It is filled in completely before registering, because a
  // notification may arrive from then on.
  auto subscription = std::make_unique<Subscription>();
  subscription->on_broadcast = std::move(on_broadcast);
  subscription->parameters.callback = on_system_broadcast;
  subscription->parameters.context = subscription.get();
  HPOWERNOTIFY handle =
      RegisterSuspendResumeNotification(&subscription->parameters, kDeviceNotifyCallback);
  if (!handle || handle == INVALID_HANDLE_VALUE)
    return AppError::os(static_cast<int>(GetLastError()));
  auto state = std::make_unique<State>();
  state->handle = handle;
  state->subscription = std::move(subscription);
  state->on_unregister_failure = std::move(on_unregister_failure);
  return PowerBroadcastWatch(std::move(state));
}

}  // namespace tarvo::platform
