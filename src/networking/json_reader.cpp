#include "networking/json_reader.h"

#include <utility>

namespace tarvo {

bool JsonReader::parse_error(std::size_t, const std::string&,
                             const nlohmann::json::exception& error) {
  std::string text = error.what();
  // "[json.exception.parse_error.101] parse error at …": the bracketed id says nothing to a user.
  if (const std::size_t end = text.find("] "); text.starts_with('[') && end != std::string::npos)
    text.erase(0, end + 2);
  return fail(std::move(text));
}

bool JsonReader::fail(std::string text) {
  if (!error_) error_ = std::move(text);
  return false;
}

Status read_json(std::string_view text, JsonReader& reader) {
  // nlohmann skips a leading byte-order mark; a peer that sends one has not sent JSON.
  if (text.starts_with("\xEF\xBB\xBF")) {
    reader.fail(
        "parse error at line 1, column 1: syntax error while parsing value - unexpected "
        "byte-order mark");
  } else {
    const bool read =
        nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
    if (read && !reader.error_) return {};
  }
  return AppError::message(reader.error_.value_or("malformed JSON"));
}

}  // namespace tarvo
