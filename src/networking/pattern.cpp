/*
 * Wraps PCRE2 behind a compiled pattern that copies of a Pattern share. compile_or_stop builds the
 * code together with a match context that holds the limits, and find runs each search with match
 * data of its own. The groups of a Match are views into the subject, so the subject has to outlive
 * them.
 */
#include "networking/pattern.h"

#include "platform/console.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>

namespace tarvo {
namespace {

// Far above what the portal pages need, low enough to end a hostile search in milliseconds.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

}  // namespace

struct Pattern::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

Pattern Pattern::compile_or_stop(std::string_view source, std::string_view invariant) {
  auto compiled = std::make_shared<Compiled>();
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The length is passed explicitly because a string_view need not end in NUL.
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                 PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  compiled->context = pcre2_match_context_create(nullptr);
  if (compiled->code == nullptr || compiled->context == nullptr) {
    platform::console_println(invariant);
    std::abort();
  }
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  return Pattern(std::move(compiled));
}

std::optional<Pattern::Match> Pattern::find(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr), &pcre2_match_data_free);
  if (!data) return std::nullopt;
  const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), 0, 0, data.get(), compiled_->context);
  // Negative codes cover no match, a limit reached and invalid UTF-8 alike. Zero would mean too
  // few slots, which sizing the match data from the pattern rules out.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  const auto count = pcre2_get_ovector_count(data.get());
  Match m;
  m.start = ovector[0];
  m.end = ovector[1];
  for (std::size_t i = 0; i < count; ++i) {
    // rc is one more than the highest group that took part: if only group 1 of three did, rc is 2
    // and groups 2 and 3 become nullopt. A skipped group below that is marked PCRE2_UNSET.
    if (static_cast<int>(i) >= rc || ovector[2 * i] == PCRE2_UNSET) {
      m.groups.emplace_back(std::nullopt);
    } else {
      m.groups.emplace_back(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
    }
  }
  return m;
}

}  // namespace tarvo
