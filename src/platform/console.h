#pragma once

#include <string_view>

namespace tarvo::platform {

// Writes one line to standard output: UTF-8 with LF to a file or pipe, the console's own form
// to a console, nothing when there is no usable output. Never reports a failure.
void console_println(std::string_view text);

}  // namespace tarvo::platform
