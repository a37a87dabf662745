/*
 * Hands QML the settings state that the engine's window globals already hold, and writes its
 * status with statusChanged as the signal.
 */
#include "ui/settings_state.h"

#include "ui/property_write.h"
#include "ui/window_globals.h"

namespace tarvo::ui {

SettingsState* SettingsState::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->settings_state();
}

void SettingsState::set_status(const StatusMessage& v) {
  write_property(this, status_, v, &SettingsState::statusChanged);
}

}  // namespace tarvo::ui
