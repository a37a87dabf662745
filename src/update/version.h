#pragma once

// Semantic versions (SemVer 2.0.0) and their precedence.

#include "core/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated pre-release identifiers; empty for a release.
  std::vector<std::string> pre;
  // Build metadata plays no part in precedence.
  std::vector<std::string> build;
};

// Strict: no blanks, no leading "v", no leading zeros in numbers.
Result<SemVer> parse_semver(std::string_view text);

// Precedence as SemVer 2.0.0 defines it; build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace tarvo::update
