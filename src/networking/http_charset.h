#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The text of a response body in UTF-8. A byte-order mark decides the charset and is removed;
// otherwise the charset parameter of `content_type` does, with the GBK family of labels read as
// GB18030; a missing or unknown label means UTF-8. Undecodable bytes become U+FFFD.
std::string decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace tarvo
