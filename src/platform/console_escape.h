#pragma once

#include <string>
#include <string_view>

namespace tarvo::platform {

// Text from the network can reach an interactive terminal; this keeps its control sequences
// from acting there. C0 and C1 controls other than LF and TAB become their \u{..} form.
std::string escape_controls(std::string_view text);

}  // namespace tarvo::platform
