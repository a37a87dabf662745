#pragma once

// The application/x-www-form-urlencoded form used by the portal queries and the gateway body:
// ASCII letters, digits and "*-._" stay, a space becomes "+", every other byte "%XX" (upper-case
// hex); pairs are written in the order given.

#include "core/hex.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::form_urlencoded {

struct PairView {
  std::string_view name;
  std::string_view value;
};

struct Pair {
  std::string name;
  std::string value;
};

namespace detail {
inline bool stays(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}
}  // namespace detail

// Appends the serialised form of `bytes`. `Out` is std::string or SecretString (anything with
// append(std::string_view)), so that a secret never passes through an unwiped buffer.
template <class Out>
void append_component(Out& out, std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (detail::stays(c)) {
      out.append(std::string_view(&ch, 1));
    } else if (c == ' ') {
      out.append("+");
    } else {
      const char escaped[3] = {'%', hex::kUpperDigits[c >> 4], hex::kUpperDigits[c & 0x0F]};
      out.append(std::string_view(escaped, 3));
    }
  }
}

// Appends "name=value" pairs joined by "&"; `pairs` is any range of items with `name` and `value`.
template <class Out, class Pairs>
void append_pairs(Out& out, const Pairs& pairs) {
  bool first = true;
  for (const auto& p : pairs) {
    if (!first) out.append("&");
    first = false;
    append_component(out, p.name);
    out.append("=");
    append_component(out, p.value);
  }
}

template <class Out>
void append_pairs(Out& out, std::initializer_list<PairView> pairs) {
  append_pairs<Out, std::initializer_list<PairView>>(out, pairs);
}

// Splits at "&" (empty pieces skipped) and at each piece's first "=" (none: empty value);
// "+" is a space, "%XX" is decoded, and the bytes are read as UTF-8 with bad sequences replaced.
std::vector<Pair> parse(std::string_view input);

}  // namespace tarvo::form_urlencoded
