#pragma once

#include <cstdint>

namespace tarvo::ui {

struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const Rgb8&) const = default;
};

// The system accent moved to the fallback's OKLab lightness, keeping its own chroma and hue.
Rgb8 relight_accent(Rgb8 system, Rgb8 fallback);

}  // namespace tarvo::ui
