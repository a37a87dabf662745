#pragma once

// The window systems of a Linux desktop, reached the way the toolkit will reach them. Windows
// always has its own, so there is no counterpart there.

#include "core/result.h"

namespace tarvo::platform {

// Opens and closes a connection to the X server that $DISPLAY names.
Status reach_x11_display();
// Connects to the Wayland compositor's socket that $WAYLAND_DISPLAY names ("wayland-0" when
// unset, under $XDG_RUNTIME_DIR unless it is a path) and leaves at once.
Status reach_wayland_display();

}  // namespace tarvo::platform
