#include "platform/desktop_appearance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>

namespace tarvo::platform::test {
namespace {

constexpr const wchar_t* kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kDwm = L"Software\\Microsoft\\Windows\\DWM";

// Sets or removes one of the current user's DWORD values for the length of a test.
class UserValue {
 public:
  UserValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) { clear(); }
  ~UserValue() { clear(); }

  void set(DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_DWORD, &value, sizeof value),
              ERROR_SUCCESS);
  }
  void set_text(const wchar_t* text) {
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_SZ, text, bytes), ERROR_SUCCESS);
  }
  void clear() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_); }

 private:
  const wchar_t* key_;
  const wchar_t* name_;
};

ColorScheme read_color_scheme() { return AppearanceWatch::start().read().scheme; }
std::optional<AccentColor> read_accent_color() { return AppearanceWatch::start().read().accent; }

// Sets the client-area animation switch for the length of a test, for this session only.
class ClientAreaAnimation {
 public:
  ClientAreaAnimation() { SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &saved_, 0); }
  ~ClientAreaAnimation() { set(saved_ != FALSE); }

  void set(bool on) {
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                                      reinterpret_cast<void*>(static_cast<UINT_PTR>(on)), 0));
  }

 private:
  BOOL saved_ = TRUE;
};

TEST(ColorScheme, FollowsTheAppsLightThemeValue) {
  UserValue value(kPersonalize, L"AppsUseLightTheme");
  EXPECT_EQ(read_color_scheme(), ColorScheme::Unknown);
  value.set(0);
  EXPECT_EQ(read_color_scheme(), ColorScheme::Dark);
  value.set(1);
  EXPECT_EQ(read_color_scheme(), ColorScheme::Light);
  // A value of the wrong type says nothing.
  value.set_text(L"1");
  EXPECT_EQ(read_color_scheme(), ColorScheme::Unknown);
}

TEST(AccentColor, ComesFromTheWindowManagersByteOrder) {
  UserValue value(kDwm, L"AccentColor");
  EXPECT_EQ(read_accent_color(), std::nullopt);
  value.set(0xFFD47800);
  EXPECT_EQ(read_accent_color(), (AccentColor{0x00, 0x78, 0xD4}));
}

// Each read asks the system again, so a change is seen at the next one.
TEST(Animations, FollowTheClientAreaAnimationSwitch) {
  ClientAreaAnimation animation;
  const AppearanceWatch watch = AppearanceWatch::start();
  EXPECT_TRUE(watch.wait_first_read(std::chrono::milliseconds(0)));
  animation.set(false);
  EXPECT_FALSE(watch.read().animations);
  animation.set(true);
  EXPECT_TRUE(watch.read().animations);
}

}  // namespace
}  // namespace tarvo::platform::test
