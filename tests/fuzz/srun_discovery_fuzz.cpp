// The AC ID discovery driven by any answers: it never leaves the portal, never sends more than
// its limit of requests, and an AC ID it states is digits the answer wrote.

#include "fuzz_target.h"
#include "networking/srun/discovery.h"

#include <algorithm>

namespace {

using namespace tarvo;

constexpr std::string_view kPortalHost = "portal.test";

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Up to eight answers, each a field: 'r' then a Location (nothing more: absent), 'n' a 404,
// anything else a page whose text follows the first byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto answers = fuzz::fields(data, size, 8);
  const std::string_view whole = fuzz::text(data, size);
  if (auto id = srun::find_page_ac_id(whole)) {
    TARVO_FUZZ_CHECK(all_digits(*id));
    TARVO_FUZZ_CHECK(whole.find(*id) != std::string_view::npos);
  }
  auto entry = Url::parse("https://portal.test/srun_portal_pc?ac_id=1");
  srun::AcIdDiscovery discovery(std::move(entry).value(), std::string(kPortalHost));
  for (std::string_view answer : answers) {
    srun::AcIdDiscovery::Step step = std::optional<std::string>();
    const std::string_view rest = answer.empty() ? answer : answer.substr(1);
    if (!answer.empty() && answer[0] == 'r') {
      const Result<std::optional<std::string>> location =
          rest.empty() ? std::optional<std::string>()
                       : std::optional<std::string>(std::string(rest));
      step = discovery.on_redirect(location);
    } else if (!answer.empty() && answer[0] == 'n' && discovery.skips_body(404)) {
      step = discovery.on_page(std::nullopt);
    } else {
      step = discovery.on_page(rest);
    }
    TARVO_FUZZ_CHECK(discovery.requests() <= srun::kDiscoveryRequestLimit);
    TARVO_FUZZ_CHECK(discovery.current().host() == kPortalHost);
    if (!step) return 0;
    if (*step) {
      TARVO_FUZZ_CHECK(all_digits(**step));
      return 0;
    }
  }
  return 0;
}
