/*
 * Drives the AC ID search along a chain of portal addresses. Each address, the entry included,
 * passes through count_request, which counts it and notes the AC ID it carries; redirects and
 * numbered /index_ pages supply the next one through advance. An ID stated in a page wins over one
 * taken from an address, and the last address that carried one is the fallback when the chain
 * ends.
 */
#include "networking/srun/discovery.h"

#include "networking/form_urlencoded.h"
#include "networking/pattern.h"
#include "networking/srun/portal_address.h"

#include <array>

namespace tarvo::srun {
namespace {

// The key must open a line or follow a comma or brace, so a longer name that ends in "acid" is not
// matched. Quotes around key and value are optional.
const Pattern& page_pattern() {
  static const Pattern p = Pattern::compile_or_stop(
      R"((?im)(?:^|[,{])\s*["']?acid["']?\s*:\s*["']?([0-9]+)\b)", "valid SRun AC ID pattern");
  return p;
}

// The query pairs of an "/index_" address that travel on to /srun_portal_pc.
bool is_kept_pair(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kKept = {"ip",    "ssid",    "umac",    "ac-ip",
                                                            "ac_ip", "user_ip", "uaddress"};
  for (const auto kept : kKept) {
    if (name == kept) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> find_page_ac_id(std::string_view text) {
  const auto m = page_pattern().find(text);
  if (!m) return std::nullopt;
  return std::string(*m->groups[1]);  // NOLINT(*-optional-access): the group is not optional
}

AcIdDiscovery::AcIdDiscovery(Url entry, std::string portal_host)
    : portal_host_(std::move(portal_host)), current_(std::move(entry)) {
  count_request();
}

void AcIdDiscovery::count_request() {
  ++count_;
  // An address without an ID clears current_value_, while last_found_ keeps the earlier one.
  current_value_ = parse_srun_portal_query(current_);
  if (current_value_) {
    any_found_ = true;
    last_found_ = *current_value_;
  }
}

AcIdDiscovery::Step AcIdDiscovery::advance(Url next) {
  // count_ already includes the entry, so a limit of 4 allows three further addresses.
  if (count_ >= kDiscoveryRequestLimit) return AppError::message(kTooManyRedirects);
  current_ = std::move(next);
  count_request();
  return std::optional<std::string>();
}

AcIdDiscovery::Step AcIdDiscovery::on_redirect(const Result<std::optional<std::string>>& location) {
  if (!location) return location.error();
  const std::optional<std::string>& value = location.value();
  if (!value) return AppError::message(kRedirectWithoutLocation);
  auto target = current_.join(*value);
  if (!target) return std::move(target).error().context(kRedirectInvalid);
  // Checked on the resolved address: a relative Location inherits the current host, and one that
  // leads elsewhere stops here before it becomes current_.
  if (!is_staff_portal_url(*target, portal_host_)) return AppError::message(kRedirectOffPortal);
  return advance(std::move(target).value());
}

AcIdDiscovery::Step AcIdDiscovery::on_page(std::optional<std::string_view> text) {
  if (text) {
    if (auto ac_id = find_page_ac_id(*text)) return ac_id;
  }
  // For /index_7.html?ssid=a&x=1 the new pairs are ac_id=7, theme=proyx and ssid=a, and x is
  // dropped. The new path no longer starts with /index_, so this step does not feed itself.
  if (current_.path().starts_with("/index_") && current_value_) {
    std::string reference = "/srun_portal_pc?";
    std::vector<form_urlencoded::Pair> pairs = {{"ac_id", std::to_string(*current_value_)},
                                                {"theme", "proyx"}};
    for (auto& pair : form_urlencoded::parse(current_.query().value_or(""))) {
      if (is_kept_pair(pair.name)) pairs.push_back(std::move(pair));
    }
    form_urlencoded::append_pairs(reference, pairs);
    auto next = current_.join(reference);
    if (!next) return std::move(next).error();
    return advance(std::move(next).value());
  }
  // The number is written anew, so /index_007.html gives "7", whereas an ID from a page keeps its
  // zeros.
  if (any_found_) return std::optional<std::string>(std::to_string(last_found_));
  return AppError::message(kNoAcId);
}

}  // namespace tarvo::srun
