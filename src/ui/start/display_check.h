#pragma once

#include "core/result.h"
#include "platform/display_server.h"

#include <string_view>

namespace tarvo::ui {

// Connects to the window system the toolkit will use: the first of the platforms that
// `platform_names` lists (QT_QPA_PLATFORM's form, "name[:options];…", tried in order) that can
// be reached, or, when it is empty, the one the toolkit picks for a session of `session_type`
// (XDG_SESSION_TYPE). Qt ends the process when none can be used; this says why instead. The
// connection (empty for platforms that need no window system) is to be held until the toolkit
// has its own: an X server resets when its last client leaves, refusing connections meanwhile.
Result<platform::DisplayConnection> check_display(std::string_view platform_names,
                                                  std::string_view session_type);

// The same for this process's environment.
Result<platform::DisplayConnection> check_display();

}  // namespace tarvo::ui
