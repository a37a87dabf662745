// The dormitory gateway: a redirect that is taken gives values that the login address carries
// back unchanged; any answer page gives one decision; only the exact address passes the
// enhanced-security test.

#include "fuzz_target.h"
#include "networking/drcom/login_reply.h"
#include "networking/drcom/login_request.h"
#include "networking/drcom/redirect.h"
#include "networking/form_urlencoded.h"
#include "networking/http_url.h"

#include <map>

namespace {

using namespace tarvo;

constexpr std::string_view kGateway = "10.0.0.1";

void check_redirect(std::string_view location) {
  const Result<std::optional<std::string>> header =
      location.empty() ? std::optional<std::string>()
                       : std::optional<std::string>(std::string(location));
  const auto reading = drcom::read_gateway_redirect(header, kGateway);
  const auto* redirect = std::get_if<drcom::DormRedirect>(&reading);
  if (redirect == nullptr) return;
  TARVO_FUZZ_CHECK(!redirect->wlanuserip.empty());
  TARVO_FUZZ_CHECK(!redirect->wlanacip.empty());
  auto login = Url::parse(drcom::login_url(kGateway, *redirect));
  TARVO_FUZZ_CHECK(login.ok());
  std::map<std::string, std::string> values;
  for (auto& pair : form_urlencoded::parse(login->query().value_or("")))
    values.emplace(std::move(pair.name), std::move(pair.value));
  TARVO_FUZZ_CHECK(values["wlanuserip"] == redirect->wlanuserip);
  TARVO_FUZZ_CHECK(values["wlanacname"] == redirect->wlanacname);
  TARVO_FUZZ_CHECK(values["wlanacip"] == redirect->wlanacip);
}

}  // namespace

// Fields: Location of the probe's redirect (empty: absent), the login answer page, the
// redirect's user address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(data, size, 3);
  check_redirect(f[0]);
  const Status first = drcom::read_login_reply(f[1]);
  const Status second = drcom::read_login_reply(f[1]);
  TARVO_FUZZ_CHECK(first.ok() == second.ok());
  const auto local = asio::ip::make_address_v4("10.1.2.3");
  TARVO_FUZZ_CHECK(drcom::check_redirect_user_ip(local, f[2]).has_value() != (f[2] == "10.1.2.3"));
  return 0;
}
