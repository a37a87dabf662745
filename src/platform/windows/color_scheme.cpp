/*
 * Reads the user's light or dark preference and accent colour from the registry; a value that is
 * missing or not a DWORD comes out as unknown or as nothing, not as an error.
 */
#include "platform/color_scheme.h"

#include <windows.h>

namespace tarvo::platform {
namespace {

std::optional<DWORD> read_user_dword(const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

}  // namespace

ColorScheme read_color_scheme() {
  const auto light = read_user_dword(
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
  if (!light) return ColorScheme::Unknown;
  return *light != 0 ? ColorScheme::Light : ColorScheme::Dark;
}

// The window manager keeps the accent as 0xAABBGGRR.
std::optional<AccentColor> read_accent_color() {
  const auto abgr = read_user_dword(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor");
  if (!abgr) return std::nullopt;
  // Red is the lowest byte: 0xFFD47800 gives red 0x00, green 0x78 and blue 0xD4, and the alpha in
  // the top byte is dropped.
  return AccentColor{static_cast<std::uint8_t>(*abgr & 0xFF),
                     static_cast<std::uint8_t>((*abgr >> 8) & 0xFF),
                     static_cast<std::uint8_t>((*abgr >> 16) & 0xFF)};
}

}  // namespace tarvo::platform
