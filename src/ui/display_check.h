#pragma once

#include "core/result.h"

#include <string_view>

namespace tarvo::ui {

// Whether the toolkit will find a window system to connect to: the platforms that
// `platform_names` lists (QT_QPA_PLATFORM's form, "name[:options];…", tried in order), or,
// when it is empty, the one the toolkit picks for a session of `session_type`
// (XDG_SESSION_TYPE). Qt ends the process when none can be used; this says why instead.
Status check_display(std::string_view platform_names, std::string_view session_type);

// The same for this process's environment.
Status check_display();

}  // namespace tarvo::ui
