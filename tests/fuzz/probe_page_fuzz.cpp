// The probe's answer: a staff entry found in any answer is a portal address that is found again
// when its own address is read back.

#include "fuzz_target.h"
#include "networking/probe/page_recognition.h"

#include <charconv>

namespace {

using namespace tarvo;

constexpr std::string_view kPortalHost = "portal.test";

Result<std::optional<std::string>> header(std::string_view field) {
  if (field.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(field));
}

}  // namespace

// Fields: status (decimal), Location (empty: absent), Content-Type (empty: absent), body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(data, size, 4);
  int status = 0;
  std::from_chars(f[0].data(), f[0].data() + f[0].size(), status);
  const auto kind = probe::recognise_page(status, header(f[1]), header(f[2]), f[3], kPortalHost);
  if (std::holds_alternative<probe::AlreadyOnline>(kind)) TARVO_FUZZ_CHECK(status == 200);
  if (const auto* entry = std::get_if<probe::StaffEntry>(&kind)) {
    TARVO_FUZZ_CHECK(entry->entry.host() == kPortalHost);
    auto reread = Url::parse(entry->entry.href());
    TARVO_FUZZ_CHECK(reread.ok());
    const auto again = probe::staff_entry(std::move(reread).value(), kPortalHost);
    TARVO_FUZZ_CHECK(again.has_value());
    TARVO_FUZZ_CHECK(again->entry.href() == entry->entry.href());
    TARVO_FUZZ_CHECK(again->user_address == entry->user_address);
  }
  return 0;
}
