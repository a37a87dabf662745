#pragma once

// Whether an address belongs to the staff-zone portal, and the AC ID it carries.

#include "networking/http_url.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo::srun {

// https, the portal host (`portal_host`, the configured name), port absent or 443, no user
// name and no password; any path, query and fragment.
bool is_staff_portal_url(const Url& url, std::string_view portal_host);

// The first `ac_id` of /srun_portal_pc, or the N of /index_N.html.
std::optional<std::uint16_t> parse_srun_portal_query(const Url& url);

// Decimal digits with at most one leading "+", at most 65535.
std::optional<std::uint16_t> parse_u16(std::string_view text);

}  // namespace tarvo::srun
