#pragma once

// Regular expressions over UTF-8 text with Unicode classes (\s, \b, \w and case folding),
// bounded by a match limit and a depth limit so that a hostile page cannot stall a login.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvo {

class Pattern {
 public:
  struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    // Group 0 is the whole match; a group that took no part is nullopt.
    std::vector<std::optional<std::string_view>> groups;
  };

  // A pattern that fails to compile is a fault of the program: it stops with `invariant`.
  static Pattern compile_or_stop(std::string_view source, std::string_view invariant);

  // The first match in `subject`. A search that runs into a limit, like invalid UTF-8, finds
  // nothing.
  std::optional<Match> find(std::string_view subject) const;

 private:
  struct Compiled;
  explicit Pattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tarvo
