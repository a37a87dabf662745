#pragma once

#include "app/storage/system_settings.h"
#include "settings/settings.h"
#include "ui/globals/settings_state.h"
#include "ui/globals/ui_records.h"

namespace tarvo::ui {

UiSettings to_ui_settings(const Settings& settings);
// A choice byte other than 0 selects the second value of its option.
Settings to_storage_settings(const UiSettings& record);
// What the storage thread is to do with the two system options: the choice where the page
// changed it, else leave it as it is.
storage::SystemSettings desired_system_settings(const SaveSettingsRequest& request);

}  // namespace tarvo::ui
