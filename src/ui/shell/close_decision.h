#pragma once

#include "app/storage/config_state.h"
#include "ui/globals/app_state.h"

#include <functional>

namespace tarvo::ui {

// Closing hides the window only while a tray icon can bring it back, the main screen is shown
// and the stored configuration (not the settings page's edits) asks for it. `stored` is read
// only when the first two hold.
bool close_hides_to_tray(bool tray_available, AppState::Screen screen,
                         const std::function<storage::ConfigState()>& stored);

}  // namespace tarvo::ui
