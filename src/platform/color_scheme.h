#pragma once

#include <cstdint>
#include <optional>

namespace tarvo::platform {

enum class ColorScheme : std::uint8_t { Unknown = 0, Dark = 1, Light = 2 };

struct AccentColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const AccentColor&) const = default;
};

// Whether the desktop asks applications for light or dark colours; Unknown where it says
// nothing the program can read cheaply.
ColorScheme read_color_scheme();

// The user's accent colour, where the desktop has one.
std::optional<AccentColor> read_accent_color();

}  // namespace tarvo::platform
