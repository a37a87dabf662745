/*
 * Parses version texts into SemVer and orders them. parse_semver cuts from the right: first the
 * build metadata, then the pre-release, and the three numbers last. compare_precedence looks at
 * the numbers, then at whether a pre-release exists, then at its identifiers one by one. Comparing
 * numeric identifiers by length relies on the parser having refused leading zeros, so a SemVer
 * filled by other means must keep to that as well.
 */
#include "update/version.h"

#include <algorithm>
#include <limits>

namespace tarvo::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

Result<std::uint64_t> parse_number(std::string_view text, const char* what) {
  if (text.empty()) return AppError::message(std::string("empty string, expected a ") + what);
  if (!all_digits(text)) return AppError::message(std::string("unexpected character in ") + what);
  if (text.size() > 1 && text.front() == '0')
    return AppError::message(std::string("invalid leading zero in ") + what);
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow wraps silently. At value
    // 1844674407370955161 a digit 5 still fits, as (max - 5) / 10 equals value; a digit 6 gives
    // one less and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return AppError::message(std::string("value of ") + what + " exceeds u64::MAX");
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, const char* what,
                                                   bool numbers_without_leading_zero) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // Catches "" and "a..b", and also "a.", where removing the dot leaves an empty rest for one
    // more pass.
    if (part.empty()) return AppError::message(std::string("empty identifier segment in ") + what);
    if (!std::all_of(part.begin(), part.end(), is_identifier_char))
      return AppError::message(std::string("unexpected character in ") + what);
    // In a pre-release "01" is refused but "01a" and "0" pass; build metadata accepts all three.
    if (numbers_without_leading_zero && part.size() > 1 && part.front() == '0' && all_digits(part))
      return AppError::message(std::string("invalid leading zero in ") + what + " identifier");
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Without leading zeros the longer number is the larger one, whatever its size.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length the order of the characters is the order of the numbers.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens: 1.0.0-1 comes before
  // 1.0.0-alpha.
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  // Plain character order, so upper case sorts first: "Beta" before "alpha".
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return AppError::message("empty string, expected a semver version");
  SemVer v;
  std::string_view rest = text;
  // Searched before the dash, because build metadata may contain one: "1.2.3+a-b" has no
  // pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), "build metadata", false);
    if (!build) return std::move(build).error();
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; "1.0.0-x-y" has the single identifier "x-y".
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), "pre-release", true);
    if (!pre) return std::move(pre).error();
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  const std::size_t first = rest.find('.');
  if (first == std::string_view::npos)
    return AppError::message("unexpected end of input while parsing minor version number");
  const std::size_t second = rest.find('.', first + 1);
  if (second == std::string_view::npos)
    return AppError::message("unexpected end of input while parsing patch version number");
  auto major = parse_number(rest.substr(0, first), "major version number");
  if (!major) return std::move(major).error();
  auto minor = parse_number(rest.substr(first + 1, second - first - 1), "minor version number");
  if (!minor) return std::move(minor).error();
  auto patch = parse_number(rest.substr(second + 1), "patch version number");
  if (!patch) return std::move(patch).error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// When a side has no pre-release, the sizes are compared the other way round: for 1.0.0 against
// 1.0.0-rc.1 that is 2 <=> 0, so the release is greater. Two releases give 0 <=> 0, equal.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its own pre-releases.
  if (a.pre.empty() || b.pre.empty()) return b.pre.size() <=> a.pre.size();
  const std::size_t shared = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // The shared identifiers are equal, so the longer list wins: "alpha.1" ranks above "alpha".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace tarvo::update
