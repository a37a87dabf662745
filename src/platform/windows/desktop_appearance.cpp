/*
 * Answers each read() with fresh queries of the current user's registry and the system parameters,
 * keeping no values between calls. A setting that can't be read gets its own fallback, so one
 * failure leaves the other two intact. The watch itself carries an empty state and starts nothing
 * in the background.
 */
#include "platform/desktop_appearance.h"

#include <windows.h>

namespace tarvo::platform {
namespace {

std::optional<DWORD> read_user_dword(const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof data;
  // RRF_RT_REG_DWORD makes a value of another type fail, so it counts as missing.
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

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
  // The lowest byte is red: 0xFFD47800 gives 0x00, 0x78 and 0xD4, and the alpha byte is dropped.
  return AccentColor{static_cast<std::uint8_t>(*abgr & 0xFF),
                     static_cast<std::uint8_t>((*abgr >> 8) & 0xFF),
                     static_cast<std::uint8_t>((*abgr >> 16) & 0xFF)};
}

// Only a query that answers can turn the animations off.
bool read_client_area_animation() {
  BOOL enabled = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return true;
  return enabled != FALSE;
}

}  // namespace

struct AppearanceWatch::State {};

AppearanceWatch AppearanceWatch::start() { return AppearanceWatch(std::make_unique<State>()); }

AppearanceWatch::AppearanceWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
AppearanceWatch::AppearanceWatch(AppearanceWatch&&) noexcept = default;
AppearanceWatch& AppearanceWatch::operator=(AppearanceWatch&&) noexcept = default;
AppearanceWatch::~AppearanceWatch() = default;

Appearance AppearanceWatch::read() const {
  return {read_color_scheme(), read_accent_color(), read_client_area_animation()};
}

// Nothing is read ahead, so there is no first read to wait for.
bool AppearanceWatch::wait_first_read(std::chrono::milliseconds) const { return true; }

// The window hears of every change itself and reads again.
void AppearanceWatch::set_on_change(std::function<void()>) {}

}  // namespace tarvo::platform
