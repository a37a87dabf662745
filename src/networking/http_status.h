#pragma once

#include <string>

namespace tarvo {

// "<code> <standard reason phrase>", e.g. "302 Found"; a code without a registered phrase reads
// "<code> <unknown status code>". The phrase a server sent is never used.
std::string status_text(int code);

}  // namespace tarvo
