#pragma once

// The window systems of a Linux desktop, reached the way the toolkit will reach them. Windows
// always has its own, so there is no counterpart there.

#include "core/result.h"

#include <memory>

namespace tarvo::platform {

// An open connection to a window system; closed when the last copy goes.
using DisplayConnection = std::shared_ptr<void>;

// Connects to the X server that $DISPLAY names.
Result<DisplayConnection> connect_x11_display();
// Connects to the Wayland compositor's socket that $WAYLAND_DISPLAY names ("wayland-0" when
// unset, under $XDG_RUNTIME_DIR unless it is a path).
Result<DisplayConnection> connect_wayland_display();

}  // namespace tarvo::platform
