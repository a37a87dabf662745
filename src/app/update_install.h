#pragma once

// Putting a staged update in place of the running executable at exit.

#include <filesystem>

#include "core/result.h"
#include "update/staged_update.h"

namespace tarvo {

enum class UpdateInstall {
  Started,  // the new version is in place and running
  Skipped,  // the program runs under its own backup name: nothing was touched
  KeptOld,  // no backup could be made: the old version was started again, the reason logged
};

// Keeps the executable under its backup name, puts the staged file in its place, and starts it
// without arguments; when either of the last two steps fails the old version is put back. The
// executable's path never goes missing where the system allows (platform::
// replace_keeping_backup). The staging directory is removed in every case, before the start
// once the file is in place. When no backup can be made the old version is started instead;
// the error is returned only when that start fails too.
Result<UpdateInstall> install_update(update::StagedUpdate update);

// Puts the backup back over `exe` and says so in front of `error`.
AppError restore_update_backup(const std::filesystem::path& exe, AppError error);

}  // namespace tarvo
