#pragma once

#include "core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::platform {

// What identifies the computer's internet connection at one moment. On Windows the ids are the
// adapter's and the network's GUIDs and the level is the connectivity level (0 none, 1 local
// access, 2 constrained, 3 internet); on Linux the adapter is the default route's interface, the
// network its gateway and prefix, and the level 3 with a global address, else 1 (0 without a
// default route).
struct NetworkSnapshot {
  std::vector<std::uint8_t> adapter_id;
  std::vector<std::uint8_t> network_id;
  std::uint32_t connectivity_level = 0;

  bool operator==(const NetworkSnapshot&) const = default;
};

// Reads the current state; fails when the system cannot tell (on Windows also when there is no
// internet connection profile).
Result<NetworkSnapshot> network_snapshot();

// Calls its callback, on a thread that is not the caller's, whenever the network status may have
// changed, until it is destroyed. On Linux the callback is gone once the destructor returns; on
// Windows a call already under way may still finish, and the callback goes when the system
// releases it.
class NetworkStatusWatch {
 public:
  struct State;

  NetworkStatusWatch(NetworkStatusWatch&&) noexcept;
  NetworkStatusWatch& operator=(NetworkStatusWatch&&) noexcept;
  ~NetworkStatusWatch();

  static Result<NetworkStatusWatch> start(std::function<void()> on_change);

 private:
  explicit NetworkStatusWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarvo::platform
