/*
 * Copies a header's value out only after the text check, keeping an absent header, a text value
 * and a refused value apart as three different results.
 */
#include "app/reconnect/connection/header_text.h"

namespace tarvo::reconnect {

Result<std::optional<std::string>> header_text(const HttpResponse& response,
                                               std::string_view name) {
  const auto value = response.header(name);
  if (!value) return std::optional<std::string>();
  if (Status text = check_header_text(*value); !text) return std::move(text).error();
  return std::optional<std::string>(std::string(*value));
}

}  // namespace tarvo::reconnect
