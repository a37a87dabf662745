#pragma once

#include <cstdint>

namespace tarvo {

enum class DeviceType : std::uint8_t { NonPhone = 0, Phone = 1 };
enum class DormAuthMode : std::uint8_t { Standard = 0, Seamless = 1 };
enum class CloseAction : std::uint8_t { Quit = 0, HideToTray = 1 };

inline constexpr std::int32_t kMinCheckIntervalSecs = 10;
inline constexpr std::int32_t kMaxCheckIntervalSecs = 3600;

// The user's options, in the order config.bin stores them.
struct Settings {
  bool dorm_enhanced_security = false;
  DeviceType dorm_device_type = DeviceType::NonPhone;
  DormAuthMode dorm_auth_mode = DormAuthMode::Standard;
  CloseAction close_action = CloseAction::Quit;
  std::int32_t check_interval_secs = 0;
  bool check_on_network_change = false;
  bool check_on_wake = false;

  bool operator==(const Settings&) const = default;
};

// 0 switches the timer off; anything else must lie within the bounds.
inline bool is_valid_check_interval(std::int32_t secs) {
  return secs == 0 || (secs >= kMinCheckIntervalSecs && secs <= kMaxCheckIntervalSecs);
}

}  // namespace tarvo
