/*
 * Gives one colour the lightness of another by going from sRGB to OKLab and back. Chroma and hue
 * come from the first colour and lightness from the second. Channels that end up outside sRGB are
 * clipped one by one, which can shift the final colour.
 */
#include "ui/globals/accent_color.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo::ui {

namespace {

struct Lab {
  double l, a, b;
};

// Undoes the sRGB curve, which is straight near black: byte 10 (0.0392) is divided by 12.92, while
// byte 11 (0.0431) takes the power branch.
double to_linear(std::uint8_t c) {
  const double x = c / 255.0;
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Negative values from out-of-range colours take the straight branch, so pow never gets a negative
// base.
double from_linear(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

Lab to_oklab(Rgb8 c) {
  const double r = to_linear(c.r), g = to_linear(c.g), b = to_linear(c.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Exactly one half rounds down.
std::uint8_t to_byte(double x) {
  const double v = std::clamp(x, 0.0, 1.0) * 255.0;
  // 127.5 becomes 127, where std::round would give 128.
  return static_cast<std::uint8_t>(std::ceil(v - 0.5));
}

}  // namespace

Rgb8 relight_accent(Rgb8 system, Rgb8 fallback) {
  const Lab sys = to_oklab(system);
  const double lightness = std::clamp(to_oklab(fallback).l, 0.0, 1.0);
  const double chroma = std::max(0.0, std::hypot(sys.a, sys.b));
  // For a grey the angle is arbitrary, but the chroma near 0 leaves it without effect.
  const double hue = std::atan2(sys.b, sys.a) * 180.0 / std::numbers::pi;
  const double a = chroma * std::cos(hue * std::numbers::pi / 180.0);
  const double b = chroma * std::sin(hue * std::numbers::pi / 180.0);

  // Cubing undoes the cube roots of to_oklab and keeps the sign of a negative sum.
  const double l = std::pow(lightness + 0.3963377774 * a + 0.2158037573 * b, 3);
  const double m = std::pow(lightness - 0.1055613458 * a - 0.0638541728 * b, 3);
  const double s = std::pow(lightness - 0.0894841775 * a - 1.2914855480 * b, 3);
  const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const double bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
  return {to_byte(from_linear(r)), to_byte(from_linear(g)), to_byte(from_linear(bl))};
}

}  // namespace tarvo::ui
