#pragma once

#include "app/storage/save_report.h"
#include "ui/globals/ui_records.h"

namespace tarvo::ui {

// The settings page's result line for what a save applied and what failed.
StatusMessage summarize_save_report(const storage::SaveReport& report);

}  // namespace tarvo::ui
