#pragma once

// What the probe's answer page says: already online, the staff portal's entry, or nothing known.

#include "core/result.h"
#include "networking/http_url.h"

#include <asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvo::probe {

struct AlreadyOnline {};
struct NotRecognised {};
struct StaffEntry {
  Url entry;
  std::optional<asio::ip::address> user_address;
};

using PageKind = std::variant<AlreadyOnline, StaffEntry, NotRecognised>;

// `location` and `content_type` are the headers as text (absent, or the HTTP layer's error for
// a value that is not text); `text` the decoded body.
PageKind recognise_page(int status, const Result<std::optional<std::string>>& location,
                        const Result<std::optional<std::string>>& content_type,
                        std::string_view text, std::string_view portal_host);

// The candidate is the entry when it is a portal address whose path is /srun_portal_pc or that
// carries an AC ID; the user address is the first "ip", "user_ip" or "uaddress" that is one.
std::optional<StaffEntry> staff_entry(Url candidate, std::string_view portal_host);

}  // namespace tarvo::probe
