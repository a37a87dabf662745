/*
 * Builds the parts of the gateway login request: address, form body and time value. Query and body
 * both go through append_pairs, so the order of the lists is the order sent. Account and password
 * are gathered in SecretString rather than in plain strings.
 */
#include "networking/drcom/login_request.h"

#include "networking/form_urlencoded.h"

namespace tarvo::drcom {

std::string_view account_prefix(DeviceType device, DormAuthMode mode) {
  const bool phone = device == DeviceType::Phone;
  if (mode == DormAuthMode::Seamless) return phone ? ",a," : ",b,";
  return phone ? ",1," : ",0,";
}

std::string login_url(std::string_view gateway, const DormRedirect& redirect) {
  std::string url = "http://";
  url.append(gateway);
  // The gateway goes in unescaped; only the names and values after the "?" are encoded.
  url.append(":801/eportal/?");
  form_urlencoded::append_pairs(url, {{"c", "ACSetting"},
                                      {"a", "Login"},
                                      {"jsVersion", "3.0"},
                                      {"wlanuserip", redirect.wlanuserip},
                                      {"wlanacname", redirect.wlanacname},
                                      {"wlanacip", redirect.wlanacip}});
  return url;
}

SecretString login_body(std::string_view account, std::string_view password, DeviceType device,
                        DormAuthMode mode) {
  SecretString user;
  user.append(account_prefix(device, mode));
  user.append(account);
  SecretString body;
  // The prefix is escaped along with the account, so ",0,123" is sent as "%2C0%2C123".
  form_urlencoded::append_pairs(body, {{"DDDDD", user.view()},
                                       {"upass", password},
                                       {"0MKKey", "0123456789"},
                                       {"ver", "1.3.5.201712141.P.W.A"}});
  return body;
}

Result<std::string> time_header_value(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // Tested before the cast, which rounds toward zero: half a second before the epoch would
  // otherwise come out as "0".
  if (since_epoch.count() < 0) {
    return AppError::message("the system clock is set before 1970-01-01 00:00:00 UTC")
        .context(kClockBeforeEpoch);
  }
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace tarvo::drcom
