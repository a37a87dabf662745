#pragma once

namespace tarvo::ui {

// Registers the bundled fonts and makes Poppins, then Noto Sans SC for Han, the default.
// A font that cannot be registered is logged and the system fallback serves instead.
void register_bundled_fonts();

// Lets the system take back the resident pages of the bundled fonts, which live in the
// executable's read-only data; the text drawn next reads them in again.
void release_bundled_font_pages();

}  // namespace tarvo::ui
