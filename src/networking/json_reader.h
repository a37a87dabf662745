#pragma once

// Reading one JSON document through a SAX handler: the one way the program reads JSON.

#include "core/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// A SAX handler that reads the records it wants from the event stream. A callback that refuses
// what it sees returns fail(); the first reason given, its own or the parser's, is what the
// read reports.
class JsonReader : public nlohmann::json::json_sax_t {
 public:
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::json::exception& error) final;

 protected:
  bool fail(std::string text);

 private:
  friend Status read_json(std::string_view text, JsonReader& reader);
  std::optional<std::string> error_;
};

// Reads `text` as exactly one JSON value, with nothing but white space after it, into `reader`.
// The error holds the reason alone; callers put their own context over it. A leading byte-order
// mark is no JSON and fails as any other stray byte does.
Status read_json(std::string_view text, JsonReader& reader);

}  // namespace tarvo
