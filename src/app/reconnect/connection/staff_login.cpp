/*
 * Logs a staff account in to the SRun portal in a fixed sequence: find the AC ID by walking the
 * portal's pages, fetch a challenge, derive the login values from both, send them. Each step needs
 * the results before it, and the first failure ends the login. The challenge and the login share
 * one path that sends, reads and parses a JSONP reply; the page walk uses the same body reader but
 * handles redirects itself.
 */
#include "app/reconnect/connection/staff_login.h"

#include "app/reconnect/connection/header_text.h"
#include "networking/http_status.h"
#include "networking/ip_address_text.h"
#include "networking/srun/discovery.h"
#include "networking/srun/login_fields.h"
#include "networking/srun/replies.h"

#include <optional>

namespace tarvo::reconnect {
namespace {

// The portal's JSONP answer to a GET, read as `Record` by `parse`.
template <class Record, class Parse>
asio::awaitable<Result<Record>> fetch_jsonp(const HttpClient& client, HttpRequest request,
                                            Parse parse) {
  auto response = co_await client.send(std::move(request));
  if (!response) co_return std::move(response).error();
  auto text = co_await srun_read_text(*response);
  if (!text) co_return std::move(text).error();
  co_return parse(*text);
}

asio::awaitable<Result<srun::Challenge>> request_challenge(const HttpClient& client,
                                                           std::string_view portal_host,
                                                           std::string_view account,
                                                           std::string_view user_ip) {
  auto url = Url::parse(srun::challenge_url(portal_host, account, user_ip));
  if (!url) co_return std::move(url).error();
  HttpRequest request{.url = std::move(url).value()};
  auto reply = co_await fetch_jsonp<srun::ChallengeResponse>(client, std::move(request),
                                                             srun::parse_challenge_response);
  if (!reply) co_return std::move(reply).error();
  co_return srun::read_challenge(*reply, user_ip);
}

asio::awaitable<Result<bool>> request_login(const HttpClient& client, std::string_view portal_host,
                                            const srun::LoginFields& fields) {
  // The URL contains the password values, hence the SecretString; it has to live until the parse
  // has read the view.
  const SecretString address = srun::login_url(portal_host, fields);
  auto url = Url::parse(address.view());
  if (!url) co_return std::move(url).error();
  // A fresh connection: a request with the password values is never re-sent by the client.
  HttpRequest request{.url = std::move(url).value(), .fresh_connection = true};
  auto reply = co_await fetch_jsonp<srun::PortalResponse>(client, std::move(request),
                                                          srun::parse_portal_response);
  if (!reply) co_return std::move(reply).error();
  co_return srun::read_login_result(*reply);
}

}  // namespace

asio::awaitable<Result<std::string>> srun_read_text(HttpResponse& response) {
  const int status = response.status();
  // Tested before the body is read, so the body of a refused reply is not decoded here.
  if (status < 200 || status > 299)
    co_return AppError::message("教工区网关返回 HTTP " + status_text(status));
  co_return co_await response.text();
}

asio::awaitable<Result<std::string>> discover_ac_id(const HttpClient& client, const Url& entry,
                                                    std::string_view portal_host) {
  srun::AcIdDiscovery discovery(entry, std::string(portal_host));
  // The loop has no limit of its own. It ends when a send or a body read fails, or when a step
  // gives an error or an AC ID; an empty step means another round with the page that `discovery`
  // now names.
  for (;;) {
    HttpRequest request{.url = discovery.current()};
    auto response = co_await client.send(std::move(request));
    if (!response) co_return std::move(response).error();
    const int status = response->status();
    // Only a starting value: each branch below replaces it or returns.
    srun::AcIdDiscovery::Step step = std::optional<std::string>();
    // A 302 comes here with its Location as a whole Result, so an absent or unreadable header is
    // left for the discovery to judge.
    if (status >= 300 && status <= 399) {
      step = discovery.on_redirect(header_text(*response, "Location"));
    } else if (discovery.skips_body(status)) {
      // A status outside 200–299 would fail in srun_read_text and end the walk; for the ones the
      // discovery skips, it gets a page without a body instead.
      step = discovery.on_page(std::nullopt);
    } else {
      auto text = co_await srun_read_text(*response);
      if (!text) co_return std::move(text).error();
      step = discovery.on_page(*text);
    }
    if (!step) co_return std::move(step).error();
    std::optional<std::string>& ac_id = step.value();
    if (ac_id) co_return std::move(*ac_id);
  }
}

asio::awaitable<Result<bool>> srun_login(const HttpClient& client, std::string_view portal_host,
                                         StaffAccount account, const probe::StaffEntry& entry,
                                         const LoginSubmitted& login_submitted) {
  auto ac_id = co_await discover_ac_id(client, entry.entry, portal_host);
  if (!ac_id) co_return std::move(ac_id).error().context("无法取得教工区认证 AC ID");

  // With no known address the challenge is requested with an empty one.
  const std::string user_ip = entry.user_address ? ip_address_text(*entry.user_address) : "";
  auto challenge = co_await request_challenge(client, portal_host, account.account, user_ip);
  if (!challenge) co_return std::move(challenge).error().context("无法取得教工区认证挑战");

  // The address comes from the challenge, not from `user_ip`. The same client_ip and AC ID go into
  // the fields below, so the derived values and the plain parameters agree.
  auto values = srun::derive_login_values(challenge->challenge, account.account, account.password,
                                          challenge->client_ip, *ac_id);
  if (!values) co_return std::move(values).error();

  // Once the request is on its way, a failure no longer tells whether the portal acted on it, so
  // the flag goes up first. Errors above return with it untouched.
  login_submitted->store(true);
  // `values`, `challenge` and `ac_id` stay in this frame until the request has ended, which keeps
  // the views taken here valid.
  const srun::LoginFields fields{
      .account = account.account,
      .password_value = values->password_value.view(),
      .ac_id = *ac_id,
      .client_ip = challenge->client_ip,
      .chksum = values->chksum.view(),
      .info = values->info.view(),
  };
  auto result = co_await request_login(client, portal_host, fields);
  if (!result) co_return std::move(result).error().context("教工区登录请求出错");
  co_return std::move(result).value();
}

}  // namespace tarvo::reconnect
