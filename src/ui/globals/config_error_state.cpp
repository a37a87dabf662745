/*
 * Connects the ConfigErrorState singleton to its engine and carries its property writes. QML
 * receives the object that WindowGlobals holds for the engine, so values set from C++ reach the
 * page's bindings. Each setter gives write_property the member and the change signal that belongs
 * to it.
 */
#include "ui/globals/config_error_state.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

ConfigErrorState* ConfigErrorState::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->config_error_state();
}

void ConfigErrorState::set_reset_error(const QString& v) {
  write_property(this, reset_error_, v, &ConfigErrorState::reset_errorChanged);
}
void ConfigErrorState::set_error_message(const QString& v) {
  write_property(this, error_message_, v, &ConfigErrorState::error_messageChanged);
}
void ConfigErrorState::set_config_path(const QString& v) {
  write_property(this, config_path_, v, &ConfigErrorState::config_pathChanged);
}
void ConfigErrorState::set_resetting(bool v) {
  write_property(this, resetting_, v, &ConfigErrorState::resettingChanged);
}
void ConfigErrorState::set_config_invalid(bool v) {
  write_property(this, config_invalid_, v, &ConfigErrorState::config_invalidChanged);
}

}  // namespace tarvo::ui
