/*
 * Builds the dormitory login request, sends it once and reads the reply. The order matters: the
 * optional environment check and the time header come before the submitted flag, and the flag
 * comes right before the send. A failure up to that point is therefore known to have sent no
 * password. The second function finds the local address that the redirect test compares.
 */
#include "app/reconnect/connection/dorm_login.h"

#include "app/reconnect/connection/environment_check.h"
#include "networking/drcom/login_reply.h"
#include "networking/http_status.h"
#include "platform/console.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdlib>

namespace tarvo::reconnect {
namespace {

// Used only for the UDP connect below; the login address comes from drcom::login_url.
constexpr std::uint16_t kGatewayPort = 801;

Url gateway_login_url(const CampusEndpoints& endpoints, const drcom::DormRedirect& redirect) {
  auto url = Url::parse(drcom::login_url(endpoints.dorm_gateway.to_string(), redirect));
  if (!url) {
    platform::console_println("static URL must be valid: " + url.error().full_form());
    std::abort();
  }
  return std::move(url).value();
}

}  // namespace

asio::awaitable<Status> dorm_login(const HttpClient& campus, const CampusEndpoints& endpoints,
                                   DormLogin login) {
  HttpRequest request{
      .method = HttpMethod::Post,
      .url = gateway_login_url(endpoints, login.redirect),
      .headers = {},
      .body = drcom::login_body(login.credentials.account, login.credentials.password.view(),
                                login.settings.dorm_device_type, login.settings.dorm_auth_mode),
      .version = HttpVersion::Http10,
      .fresh_connection = true,
  };
  for (const auto& h : drcom::kLoginHeaders)
    request.headers.push_back({std::string(h.name), std::string(h.value)});

  // Runs while the request is built but unsent; it is given the generation the check started with
  // and a receiver for the current one.
  if (login.settings.dorm_enhanced_security) {
    Status verified = co_await verify_campus_environment(
        endpoints, login.context.network_generation, login.context.generation);
    if (!verified) co_return std::move(verified).error();
  }

  // Taken after the environment check, which may wait, so that the header holds the time close to
  // sending.
  auto time = drcom::time_header_value(std::chrono::system_clock::now());
  if (!time) co_return std::move(time).error();
  request.headers.push_back({std::string(drcom::kTimeHeader), std::move(*time)});

  // Set before the send, not after it: if the time limit cancels the wait, the request may already
  // be out and run_check must see true. A refused connection also leaves it true;
  // answer_may_be_lost then sorts that case out.
  login.context.login_submitted->store(true);
  auto response = co_await campus.send(std::move(request));
  if (!response) co_return std::move(response).error().context("无法连接宿舍区认证网关");
  if (response->status() != 200)
    co_return AppError::message("宿舍区认证网关返回 HTTP " + status_text(response->status()));
  auto text = co_await response->text();
  if (!text) co_return std::move(text).error().context("无法读取宿舍区认证结果");
  // Status 200 alone is not a success; the reply text decides.
  co_return drcom::read_login_reply(*text);
}

Result<asio::ip::address> local_ipv4_toward_gateway(asio::ip::address_v4 gateway) {
  // Serves only to construct the socket. It is never run, as all the calls below are synchronous.
  asio::io_context io;
  asio::ip::udp::socket socket(io);
  asio::error_code ec;
  socket.open(asio::ip::udp::v4(), ec);
  // Port 0 lets the system choose a free port, and the address stays open until the connect
  // selects a route.
  if (!ec) socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  // Each step runs only if the ones before it succeeded, so `ec` still holds the first error when
  // it is tested at the end.
  if (!ec) socket.connect(asio::ip::udp::endpoint(gateway, kGatewayPort), ec);
  asio::ip::udp::endpoint local;
  if (!ec) local = socket.local_endpoint(ec);
  if (ec) return AppError::os(ec);
  return local.address();
}

}  // namespace tarvo::reconnect
