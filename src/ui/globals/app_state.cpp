/*
 * Connects the AppState singleton to its engine and carries its property writes. QML gets the
 * object that WindowGlobals holds for the engine, so C++ and QML work on one state. Each setter
 * passes its member together with that property's own change signal to write_property.
 */
#include "ui/globals/app_state.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

// The two platform flags take their starting values from WindowGlobals here, since they have no
// default in the class; their setters can replace them later.
AppState::AppState(QObject* parent)
    : QObject(parent),
      windows_or_macos_(WindowGlobals::os_is_windows_or_macos()),
      windows_(WindowGlobals::os_is_windows()) {}

AppState* AppState::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->app_state();
}

void AppState::set_settings(const UiSettings& v) {
  write_property(this, settings_, v, &AppState::settingsChanged);
}
void AppState::set_connection_status(ConnectionState v) {
  write_property(this, connection_status_, v, &AppState::connection_statusChanged);
}
void AppState::set_reconnect_interval_max(int v) {
  write_property(this, reconnect_interval_max_, v, &AppState::reconnect_interval_maxChanged);
}
void AppState::set_reconnect_interval_min(int v) {
  write_property(this, reconnect_interval_min_, v, &AppState::reconnect_interval_minChanged);
}
void AppState::set_checking(bool v) {
  write_property(this, checking_, v, &AppState::checkingChanged);
}
void AppState::set_screen(Screen v) { write_property(this, screen_, v, &AppState::screenChanged); }
void AppState::set_windows_or_macos(bool v) {
  write_property(this, windows_or_macos_, v, &AppState::windows_or_macosChanged);
}
void AppState::set_windows(bool v) { write_property(this, windows_, v, &AppState::windowsChanged); }
void AppState::set_system_settings(const UiSystemSettings& v) {
  write_property(this, system_settings_, v, &AppState::system_settingsChanged);
}

}  // namespace tarvo::ui
