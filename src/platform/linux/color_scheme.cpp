#include "platform/color_scheme.h"

namespace tarvo::platform {

// The desktops' own settings sit behind D-Bus portals and per-desktop stores that may be
// missing or slow; the window then follows its dark palette.
ColorScheme read_color_scheme() { return ColorScheme::Unknown; }

std::optional<AccentColor> read_accent_color() { return std::nullopt; }

}  // namespace tarvo::platform
