/*
 * Classifies the answer to a probe. recognise_page takes at most one candidate address, from the
 * Location header of a 3xx answer or from a meta refresh tag in a 200 HTML page, and staff_entry
 * then decides whether it is a portal entry. A header error, an address that does not parse or a
 * foreign host ends as NotRecognised, not as an error.
 */
#include "networking/probe/page_recognition.h"

#include "networking/form_urlencoded.h"
#include "networking/ip_address_text.h"
#include "networking/pattern.h"
#include "networking/srun/portal_address.h"
#include "networking/unicode_text.h"

namespace tarvo::probe {
namespace {

// The [^>]* on both sides lets http-equiv stand anywhere among the attributes of one tag. The
// static compiles the pattern once, on first use.
const Pattern& meta_refresh_pattern() {
  static const Pattern p = Pattern::compile_or_stop(
      R"((?i)<meta\b[^>]*\bhttp-equiv\s*=\s*(?:"refresh"|'refresh'|refresh\b)[^>]*>)",
      "valid meta refresh pattern");
  return p;
}

// Only an absolute https address matches, so a relative or plain http refresh yields no target.
const Pattern& refresh_url_pattern() {
  static const Pattern p = Pattern::compile_or_stop(R"((?i)\burl\s*=\s*['"]?(https://[^'"\s<>]+))",
                                                    "valid refresh URL pattern");
  return p;
}

std::optional<Url> refresh_target(const Result<std::optional<std::string>>& content_type,
                                  std::string_view text) {
  if (!content_type) return std::nullopt;
  const std::optional<std::string>& value = content_type.value();
  if (!value) return std::nullopt;
  std::string_view type = *value;
  // Parameters are cut off first: "text/html; charset=utf-8" becomes "text/html". Without a
  // semicolon, find gives npos and substr keeps the whole value.
  type = unicode_text::trim_white_space(type.substr(0, type.find(';')));
  if (!unicode_text::equals_ignoring_ascii_case(type, "text/html")) return std::nullopt;
  const auto tag = meta_refresh_pattern().find(text);
  if (!tag) return std::nullopt;
  // Group 0 is the whole match, and the address's group is not optional.
  const auto target = refresh_url_pattern().find(*tag->groups[0]);  // NOLINT(*-optional-access)
  if (!target) return std::nullopt;
  std::string address(*target->groups[1]);  // NOLINT(*-optional-access)
  // The search resumes behind the ampersand just written, so each entity is decoded once:
  // "&amp;amp;" becomes "&amp;" and stays that way.
  for (auto at = address.find("&amp;"); at != std::string::npos;
       at = address.find("&amp;", at + 1)) {
    address.replace(at, 5, "&");
  }
  auto url = Url::parse(address);
  if (!url) return std::nullopt;
  return std::move(url).value();
}

}  // namespace

std::optional<StaffEntry> staff_entry(Url candidate, std::string_view portal_host) {
  if (!srun::is_staff_portal_url(candidate, portal_host)) return std::nullopt;
  // The fixed path is enough without an AC ID. Any other path has to carry one that parses, so
  // /index_5.html passes and /index_x.html does not.
  if (candidate.path() != "/srun_portal_pc" && !srun::parse_srun_portal_query(candidate)) {
    return std::nullopt;
  }
  std::optional<asio::ip::address> user_address;
  for (const auto& pair : form_urlencoded::parse(candidate.query().value_or(""))) {
    if (pair.name != "ip" && pair.name != "user_ip" && pair.name != "uaddress") continue;
    // A value that is no address does not end the search; a later pair can still supply one.
    user_address = parse_ip_address(pair.value);
    if (user_address) break;
  }
  return StaffEntry{std::move(candidate), user_address};
}

PageKind recognise_page(int status, const Result<std::optional<std::string>>& location,
                        const Result<std::optional<std::string>>& content_type,
                        std::string_view text, std::string_view portal_host) {
  // The body is compared as a whole after trimming, so a longer page that merely contains this
  // text does not count.
  if (status == 200 && unicode_text::trim_white_space(text) == "drcomok!") return AlreadyOnline{};
  std::optional<Url> candidate;
  if (status >= 300 && status <= 399) {
    if (location) {
      const std::optional<std::string>& value = location.value();
      if (value) {
        if (auto url = Url::parse(*value)) candidate = std::move(url).value();
      }
    }
  } else if (status == 200) {
    candidate = refresh_target(content_type, text);
  }
  if (candidate) {
    if (auto entry = staff_entry(std::move(*candidate), portal_host)) return std::move(*entry);
  }
  return NotRecognised{};
}

}  // namespace tarvo::probe
