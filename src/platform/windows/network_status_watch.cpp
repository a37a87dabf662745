#include "platform/network_status.h"

#include "platform/windows/com_error.h"
#include "platform/windows/network_information.h"
#include "platform/windows/network_status_delegate.h"

#include <optional>

namespace tarvo::platform {

// The event registration; the runtime frees the delegate once it lets go of it.
struct NetworkStatusWatch::State {
  EventRegistrationToken token{};

  // A registration that cannot be removed is left as it is.
  ~State() {
    auto factory = windows::network_information();
    if (factory) (void)(*factory)->remove_NetworkStatusChanged(token);
  }
};

NetworkStatusWatch::NetworkStatusWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
NetworkStatusWatch::NetworkStatusWatch(NetworkStatusWatch&&) noexcept = default;
NetworkStatusWatch& NetworkStatusWatch::operator=(NetworkStatusWatch&&) noexcept = default;
NetworkStatusWatch::~NetworkStatusWatch() = default;

Result<NetworkStatusWatch> NetworkStatusWatch::start(std::function<void()> on_change) {
  auto* delegate = new windows::NetworkStatusDelegate(std::move(on_change));
  auto factory = windows::network_information();
  if (!factory) {
    delegate->Release();
    return std::move(factory).error();
  }
  EventRegistrationToken token{};
  const HRESULT hr = (*factory)->add_NetworkStatusChanged(delegate, &token);
  std::optional<AppError> failure;
  if (FAILED(hr)) failure = windows::hresult_error(hr);
  // The runtime keeps its own reference while registered.
  delegate->Release();
  if (failure) return std::move(*failure);
  auto state = std::make_unique<State>();
  state->token = token;
  return NetworkStatusWatch(std::move(state));
}

}  // namespace tarvo::platform
