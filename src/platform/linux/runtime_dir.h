#pragma once

#include <filesystem>

#include "core/result.h"

namespace tarvo::platform::linux_detail {

// The user's private runtime directory: $XDG_RUNTIME_DIR when it is an absolute path to a
// directory of this user that nobody else may enter; else the user's own /run/user/UID when it
// is a 0700 directory of this user and not a link, as a cron job or a timer without the
// variable meets it; else a 0700 directory of this user's own in the system's temporary
// directory. A fallback that is there but not such a directory is refused with a permission
// error that names it and says why.
Result<std::filesystem::path> instance_runtime_dir();

// The same choice among given places; `xdg_runtime_dir` may be null.
Result<std::filesystem::path> choose_runtime_dir(const char* xdg_runtime_dir,
                                                 const std::filesystem::path& user_run_dir,
                                                 const std::filesystem::path& temp_dir);

}  // namespace tarvo::platform::linux_detail
