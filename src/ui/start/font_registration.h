#pragma once

namespace tarvo::ui {

// Registers the bundled fonts and makes Poppins, then Noto Sans SC for Han, the default.
// A font that cannot be registered is logged and the system fallback serves instead.
void register_bundled_fonts();

}  // namespace tarvo::ui
