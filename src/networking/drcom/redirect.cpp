/*
 * Recognises the gateway's redirect and takes the login values from its address. A response first
 * passes the status and server test, then its Location is read; each step that fails gives either
 * a log line or a silent nullopt. The user address check is separate and compares text.
 */
#include "networking/drcom/redirect.h"

#include "networking/form_urlencoded.h"
#include "networking/http_url.h"
#include "networking/ip_address_text.h"

#include <map>

namespace tarvo::drcom {

bool is_gateway_redirect(int status, const std::optional<std::string>& server) {
  return status == 302 && server && *server == kGatewayServer;
}

RedirectReading read_gateway_redirect(const Result<std::optional<std::string>>& location,
                                      std::string_view gateway) {
  if (!location) {
    return RedirectLog{"宿舍区重定向的 Location 标头无效", location.error().diagnostic()};
  }
  const std::optional<std::string>& value = location.value();
  if (!value) return RedirectLog{"宿舍区重定向响应缺少 Location 标头", std::nullopt};
  const auto url = Url::parse(*value);
  if (!url) return RedirectLog{"无法解析宿舍区重定向地址", url.error().diagnostic()};
  const auto host = parse_ip_address(url->host());
  const auto expected = parse_ip_address(gateway);
  // Both addresses are compared as parsed values, not as text. A redirect to elsewhere is no
  // error, so it gives nullopt without a log line.
  if (url->scheme() != "http" || !host || !host->is_v4() || !expected || *host != *expected ||
      url->path() != "/a79.htm") {
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  for (auto& pair : form_urlencoded::parse(url->query().value_or(""))) {
    // A repeated name keeps its last value: "wlanacip=1&wlanacip=2" gives "2".
    values[std::move(pair.name)] = std::move(pair.value);
  }
  // operator[] adds an empty value for a missing name, so absent and empty parameters are treated
  // alike below. An empty wlanacname is let through.
  DormRedirect redirect{values["wlanuserip"], values["wlanacname"], values["wlanacip"]};
  if (redirect.wlanuserip.empty()) {
    return RedirectLog{"宿舍区重定向地址缺少 wlanuserip 参数", std::nullopt};
  }
  if (redirect.wlanacip.empty()) {
    return RedirectLog{"宿舍区重定向地址缺少 wlanacip 参数", std::nullopt};
  }
  return redirect;
}

std::optional<RedirectLog> check_redirect_user_ip(const asio::ip::address& local,
                                                  std::string_view wlanuserip) {
  const auto local_text = ip_address_text(local);
  if (local_text == wlanuserip) return std::nullopt;
  // Parsed only to word the log line; the text comparison above has already decided.
  const auto parsed = parse_ip_address(wlanuserip);
  return RedirectLog{"重定向中的用户地址与本机地址不符",
                     "本机 IP：" + local_text + "\n重定向 IP：" +
                         (parsed ? ip_address_text(*parsed) : "invalid IP address syntax")};
}

}  // namespace tarvo::drcom
