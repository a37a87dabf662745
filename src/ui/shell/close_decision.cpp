/*
 * Decides whether closing hides the window; a missing reader or a stored configuration without
 * settings means that it does not.
 */
#include "ui/shell/close_decision.h"

namespace tarvo::ui {

bool close_hides_to_tray(bool tray_available, AppState::Screen screen,
                         const std::function<storage::ConfigState()>& stored) {
  if (!tray_available || screen != AppState::Screen::Main || !stored) return false;
  const storage::ConfigState config = stored();
  const Settings* settings = config.settings();
  return settings && settings->close_action == CloseAction::HideToTray;
}

}  // namespace tarvo::ui
