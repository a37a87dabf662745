#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::platform {

enum class ColorScheme : std::uint8_t { Unknown = 0, Dark = 1, Light = 2 };

struct AccentColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const AccentColor&) const = default;
};

// What the desktop asks of applications' windows.
struct Appearance {
  // Unknown where the desktop says nothing the program can read.
  ColorScheme scheme = ColorScheme::Unknown;
  // The user's accent colour, where the desktop has one.
  std::optional<AccentColor> accent;
  // Whether windows may animate; true where the system has no such switch or cannot be asked.
  bool animations = true;

  bool operator==(const Appearance&) const = default;
};

// The desktop's appearance settings, read where the system keeps them.
// Windows: `read` asks the registry and the system parameters each time; the system tells the
// window itself of a change, so `on_change` is never called.
// Linux: a thread of its own reads the desktop portal's Settings on the session bus, starting the
// portal through the bus where it is not running, and then follows its SettingChanged and its
// name: a portal that starts or restarts later is read then, one that leaves keeps what it said.
// `read` gives what it last read, the defaults until then and without a bus or portal.
class AppearanceWatch {
 public:
  struct State;

  static AppearanceWatch start();
  AppearanceWatch(AppearanceWatch&&) noexcept;
  AppearanceWatch& operator=(AppearanceWatch&&) noexcept;
  // Stops the thread; `on_change` is not called once it has returned.
  ~AppearanceWatch();

  // Safe from any thread.
  Appearance read() const;
  // Waits at most `limit` for the first reading; true once it is in. The settings may come
  // later, through `on_change`.
  bool wait_first_read(std::chrono::milliseconds limit) const;
  // From now on `on_change` is called, on the watch's thread, whenever what `read` gives has
  // changed.
  void set_on_change(std::function<void()> on_change);

 private:
  explicit AppearanceWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarvo::platform
