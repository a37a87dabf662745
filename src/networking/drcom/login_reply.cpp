/*
 * Turns the gateway's answer page into success or one of two fixed errors, with the first check
 * that matches deciding.
 */
#include "networking/drcom/login_reply.h"

#include "networking/pattern.h"
#include "networking/unicode_text.h"

namespace tarvo::drcom {
namespace {

const Pattern& page_marker_pattern() {
  static const Pattern p = Pattern::compile_or_stop(
      R"(<!--\s*Dr\.COMWebLoginID_([0-9]+)\.htm\s*-->)", "valid page marker");
  return p;
}

const Pattern& success_body_pattern() {
  // Matches in any letter case and across lines. The \z ties it to the end of the page, so text
  // after the closing tags prevents a match.
  static const Pattern p = Pattern::compile_or_stop(
      R"((?is)<body\b[^>]*>\s*Login\s+succeed\.\s*</body\s*>\s*(?:</html\s*>)?\s*\z)",
      "valid success body");
  return p;
}

}  // namespace

Status read_login_reply(std::string_view text) {
  if (const auto marker = page_marker_pattern().find(text)) {
    // Compared as text, so "03" is not "3". Once a marker is found the checks below are not
    // reached, whatever the page says.
    const auto page = *marker->groups[1];  // NOLINT(*-optional-access): not an optional group
    if (page == "3") return {};
    if (page == "2") return AppError::message(kLoginRejected);
    return AppError::message(kLoginUnrecognised);
  }
  if (unicode_text::equals_ignoring_ascii_case(unicode_text::trim_white_space(text),
                                               "login succeed.")) {
    return {};
  }
  if (success_body_pattern().find(text)) return {};
  return AppError::message(kLoginUnrecognised);
}

}  // namespace tarvo::drcom
