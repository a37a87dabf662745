#pragma once

#include "app/storage/save_report.h"
#include "app/storage/system_settings.h"
#include "settings/settings.h"

namespace tarvo::storage {

// The reply of PrepareSetup.
struct SetupCheck {
  // config.bin exists but was rejected: the setup replaces it.
  bool resetup = false;
  // The program directory holds more than the program and its own files, or cannot be listed.
  bool directory_not_empty = false;
  // A readable account is stored already.
  bool skip_account_step = false;
};

// The reply of SaveSettings and CompleteSetup.
struct SaveOutcome {
  SaveReport report;
  // Those of the request, whether or not the file was written.
  Settings settings;
  // As read back after applying.
  SystemSettings system;
};

}  // namespace tarvo::storage
