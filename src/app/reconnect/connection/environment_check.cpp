/*
 * Makes one HTTPS request to the staff portal host and turns the outcome into a Status.
 * verify_campus_environment times the exchange, compares the watched network generation with the
 * one it was given, and only then looks at what the exchange reported. A failed exchange yields a
 * short fixed text, which ends up in the error together with the elapsed milliseconds.
 */
#include "app/reconnect/connection/environment_check.h"

#include "networking/http_client.h"

#include <asio/this_coro.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace tarvo::reconnect {
namespace {

// An error that carries no HTTP failure at all, or one of another kind, ends at the last text.
const char* failure_reason(const AppError& error) {
  const auto failure = http_failure(error);
  if (failure && failure->kind == HttpErrorKind::Timeout) return "HTTPS 探测超时";
  if (failure && (failure->kind == HttpErrorKind::Connect || failure->kind == HttpErrorKind::Tls ||
                  failure->kind == HttpErrorKind::Certificate))
    return "连接或 TLS 握手失败";
  return "未收到有效的 HTTPS 响应头";
}

// An empty result is success, a value is the failure text. The pointers refer to string literals,
// so they stay valid after the coroutine's frame is gone.
asio::awaitable<std::optional<const char*>> exchange(const CampusEndpoints& endpoints) {
  constexpr const char* kClientFailed = "HTTPS 客户端初始化失败";
  ClientConfig config = base_client_builder(endpoints);
  config.https_only = true;
  config.proxy_mode = ProxyMode::None;
  config.total_timeout = std::chrono::seconds(15);
  // Must come before the build, which takes the config away; the URL below still names the host.
  resolve_staff_portal(config, endpoints.staff_portal_host, endpoints.staff_portal_address);
  auto client = HttpClient::build(co_await asio::this_coro::executor, std::move(config));
  if (!client) co_return kClientFailed;
  auto url = Url::parse("https://" + endpoints.staff_portal_host + "/");
  if (!url) co_return kClientFailed;
  // A fresh connection: nothing is retried on a pooled one.
  HttpRequest request{.url = std::move(url).value(), .fresh_connection = true};
  auto response = co_await client->send(std::move(request));
  if (!response) co_return failure_reason(response.error());
  co_return std::nullopt;
}

}  // namespace

asio::awaitable<Status> verify_campus_environment(const CampusEndpoints& endpoints,
                                                  const WatchReceiver<std::uint64_t>& network,
                                                  std::uint64_t generation) {
  const auto started = std::chrono::steady_clock::now();
  const std::optional<const char*> reason = co_await exchange(endpoints);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);

  // Tested before `reason`, so that an exchange broken by the switch itself is reported as a
  // switch: started with generation 3 and now at 4, the elapsed time and the failure text are
  // dropped.
  if (network.borrow() != generation) co_return AppError::message(kNetworkSwitched);
  if (reason) {
    co_return AppError::value(
        ContextKind::EnvironmentUnverified, kEnvironmentUnverified,
        std::string(*reason) + "（耗时 " + std::to_string(elapsed.count()) + " ms）");
  }
  co_return Status();
}

}  // namespace tarvo::reconnect
