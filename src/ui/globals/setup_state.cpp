/*
 * Connects the SetupState singleton to its engine, carries its property writes and passes on the
 * finished setup. Each setter gives write_property its member and matching change signal.
 */
#include "ui/globals/setup_state.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

SetupState* SetupState::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->setup_state();
}

void SetupState::set_directory_not_empty(bool v) {
  write_property(this, directory_not_empty_, v, &SetupState::directory_not_emptyChanged);
}
void SetupState::set_skip_account_step(bool v) {
  write_property(this, skip_account_step_, v, &SetupState::skip_account_stepChanged);
}
void SetupState::set_resetup(bool v) {
  write_property(this, resetup_, v, &SetupState::resetupChanged);
}
void SetupState::set_status(const StatusMessage& v) {
  write_property(this, status_, v, &SetupState::statusChanged);
}
void SetupState::set_data_directory(const QString& v) {
  write_property(this, data_directory_, v, &SetupState::data_directoryChanged);
}

// Converts the options with the same function as the settings page, so both read the same keys and
// a missing boolean counts as false.
void SetupState::finish_setup(const QVariantMap& options, const QString& account,
                              const QString& password) const {
  finish_setup_.invoke(SaveSettingsRequest::from_options(options), account, password);
}

}  // namespace tarvo::ui
