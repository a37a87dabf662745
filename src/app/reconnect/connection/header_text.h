#pragma once

#include "core/result.h"
#include "networking/http_response.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::reconnect {

// A response header that must be text: absent, its value, or the HTTP layer's error for a value
// with other bytes.
Result<std::optional<std::string>> header_text(const HttpResponse& response, std::string_view name);

}  // namespace tarvo::reconnect
