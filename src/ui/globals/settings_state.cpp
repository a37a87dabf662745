/*
 * Builds save requests from QML objects and guards the status line of the settings page.
 */
#include "ui/globals/settings_state.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

// Filled by position, so the order must match the struct's declaration; swapped booleans would
// still compile. A missing key reads as false, so an omitted changed flag means no change.
SaveSettingsRequest SaveSettingsRequest::from_options(const QVariantMap& options) {
  return {UiSettings::from_variant(options.value(QStringLiteral("settings"))),
          options.value(QStringLiteral("login_start_changed")).toBool(),
          options.value(QStringLiteral("login_start")).toBool(),
          options.value(QStringLiteral("ncsi_disabled")).toBool(),
          options.value(QStringLiteral("ncsi_changed")).toBool()};
}

SettingsState* SettingsState::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->settings_state();
}

void SettingsState::set_status(const StatusMessage& v) {
  write_property(this, status_, v, &SettingsState::statusChanged);
}

void SettingsState::clear_status() {
  if (status_.kind != StatusMessage::Kind::Running) set_status({});
}

}  // namespace tarvo::ui
