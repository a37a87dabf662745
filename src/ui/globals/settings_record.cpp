/*
 * Translates settings between the stored form and the record QML uses, and turns a save request
 * into instructions for the system options. The two settings functions mirror each other, so a
 * field added to one needs its counterpart in the other, or its value is lost on the way through
 * the page.
 */
#include "ui/globals/settings_record.h"

namespace tarvo::ui {

UiSettings to_ui_settings(const Settings& settings) {
  UiSettings u;
  u.check_interval_secs = settings.check_interval_secs;
  // Two-way choices become booleans: HideToTray gives true, any other action false, and false is
  // stored back as Quit.
  u.close_to_tray = settings.close_action == CloseAction::HideToTray;
  u.dorm_enhanced_security = settings.dorm_enhanced_security;
  u.dorm_device_type = settings.dorm_device_type == DeviceType::Phone
                           ? UiSettings::DeviceType::Phone
                           : UiSettings::DeviceType::NonPhone;
  u.dorm_seamless_auth = settings.dorm_auth_mode == DormAuthMode::Seamless;
  u.check_on_network_change = settings.check_on_network_change;
  u.check_on_wake = settings.check_on_wake;
  return u;
}

Settings to_storage_settings(const UiSettings& record) {
  Settings s;
  s.check_interval_secs = record.check_interval_secs;
  s.close_action = record.close_to_tray ? CloseAction::HideToTray : CloseAction::Quit;
  s.dorm_enhanced_security = record.dorm_enhanced_security;
  s.dorm_device_type = record.dorm_device_type == UiSettings::DeviceType::Phone
                           ? DeviceType::Phone
                           : DeviceType::NonPhone;
  s.dorm_auth_mode = record.dorm_seamless_auth ? DormAuthMode::Seamless : DormAuthMode::Standard;
  s.check_on_network_change = record.check_on_network_change;
  s.check_on_wake = record.check_on_wake;
  return s;
}

storage::SystemSettings desired_system_settings(const SaveSettingsRequest& request) {
  // The changed flag decides first: unchanged ignores the value, while changed with ncsi_disabled
  // false gives kDesiredOff.
  auto choice = [](bool changed, bool on) {
    if (!changed) return storage::kDesiredUnchanged;
    return on ? storage::kDesiredOn : storage::kDesiredOff;
  };
  storage::SystemSettings desired;
  desired.ncsi_probe_disabled = choice(request.ncsi_changed, request.ncsi_disabled);
  desired.login_start = choice(request.login_start_changed, request.login_start);
  return desired;
}

}  // namespace tarvo::ui
