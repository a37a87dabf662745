#include "networking/http_client.h"
#include "networking/http_clients.h"

#include "fake_http_server.h"
#include "test_certificates.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tarvo {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeReply;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

constexpr const char* kPortal = "portal.test";

const char* const kProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                       "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};

Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return std::move(parsed).value();
}

std::string local_url(const FakeHttpServer& server, const std::string& path_and_query = "/") {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path_and_query;
}

// The staff portal's name sent to a fake on a free port; URLs keep port 443.
std::string portal_to(const FakeHttpServer& server) {
  return std::string(kPortal) + ":443:127.0.0.1:" + std::to_string(server.port());
}

CampusEndpoints endpoints(std::vector<std::string> connect_to = {},
                          std::optional<std::string> ca_file = std::nullopt) {
  return CampusEndpoints{
      .probe_url = "http://127.0.0.1/",
      .dorm_gateway = asio::ip::make_address_v4("127.0.0.1"),
      .staff_portal_host = kPortal,
      .staff_portal_address = asio::ip::make_address_v4("127.0.0.1"),
      .release_origin = {},
      .update_public_key = {},
      .connect_to = std::move(connect_to),
      .ca_file = std::move(ca_file),
  };
}

HttpRequest get(const std::string& text) { return HttpRequest{.url = url(text)}; }

std::optional<HttpFailure> failure_of(const AppError& error) { return http_failure(error); }

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) ::unsetenv(name);
    thread_ = std::thread([this] { io_.run(); });
  }

  void TearDown() override {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  // Runs a coroutine on the client thread and waits for its value.
  template <class F>
  auto run(F body) {
    using T = typename decltype(body())::value_type;
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
      co_return co_await std::move(inner);
    };
    return *asio::co_spawn(io_, wrapped(body()), asio::use_future).get();
  }

  HttpClient client(ClientConfig config) {
    auto built = HttpClient::build(io_.get_executor(), std::move(config));
    EXPECT_TRUE(built);
    return std::move(built).value();
  }

  ClientConfig fast_config(const CampusEndpoints& e = endpoints()) {
    ClientConfig config = base_client_builder(e);
    config.connect_timeout = 2s;
    config.read_timeout = 2s;
    return config;
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread thread_;
};

// Sends one request and reads the whole body: (status, body) or the error.
asio::awaitable<Result<std::pair<int, std::string>>> fetch(HttpClient client, HttpRequest request) {
  auto response = co_await client.send(std::move(request));
  if (!response) co_return std::move(response).error();
  auto body = co_await response->body();
  if (!body) co_return std::move(body).error();
  co_return std::make_pair(response->status(), std::move(*body));
}

TEST_F(HttpClientTest, ARedirectIsReturnedAsItIs) {
  FakeHttpServer server;
  server.reply_always(FakeReply::response(
      302, {{"Server", "NetEngine Server 1.0 "}, {"Location", "http://127.0.0.1:9/a79.htm?x=1"}},
      ""));
  SharedHttpClients clients(io_.get_executor(), endpoints());
  const HttpClient& campus = clients.campus_http_client();
  auto response = run([&]() -> asio::awaitable<Result<HttpResponse>> {
    co_return co_await campus.send(get(local_url(server)));
  });
  ASSERT_TRUE(response) << response.error().full_form();
  EXPECT_EQ(response->status(), 302);
  EXPECT_EQ(response->header("location"), "http://127.0.0.1:9/a79.htm?x=1");
  // Only the blanks after the colon are stripped.
  EXPECT_EQ(response->header("Server"), "NetEngine Server 1.0 ");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, HttpsOnlyClientsRefuseHttpWithoutConnecting) {
  FakeHttpServer server;
  SharedHttpClients clients(io_.get_executor(), endpoints());
  for (const HttpClient* c : {&clients.srun_https_client(), &clients.update_http_client()}) {
    auto response = run([&]() -> asio::awaitable<Result<HttpResponse>> {
      co_return co_await c->send(get(local_url(server)));
    });
    ASSERT_FALSE(response);
    ASSERT_TRUE(failure_of(response.error()));
    EXPECT_EQ(failure_of(response.error())->kind, HttpErrorKind::Scheme);
    EXPECT_FALSE(failure_of(response.error())->connected);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(HttpClientTest, FixedResolutionConnectsToTheFixedAddressWithoutLookup) {
  fakes::TestCertificateAuthority ca;
  // Port 443 itself, on a loopback address of this process's own.
  const std::string address = "127.84." + std::to_string(::getpid() % 250 + 1) + ".1";
  std::unique_ptr<FakeHttpServer> server;
  try {
    server = std::make_unique<FakeHttpServer>(
        FakeHttpServer::Options{.address = address, .port = 443, .tls = ca.issue({kPortal})});
  } catch (const std::system_error& e) {
    GTEST_SKIP() << "port 443 on " << address << " cannot be bound (needs root): " << e.what();
  }
  server->reply_always(FakeReply::response(404, {}, "not here"));
  CampusEndpoints e = endpoints({}, ca.ca_file().string());
  e.staff_portal_address = asio::ip::make_address_v4(address);
  SharedHttpClients clients(io_.get_executor(), e);
  const HttpClient& srun = clients.srun_https_client();
  auto result = run([&] { return fetch(srun, get("https://portal.test/cgi-bin/get_challenge")); });
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_EQ(result->first, 404);
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(server->requests()[0].header("Host"), kPortal);
}

TEST_F(HttpClientTest, TlsFailsForACertificateOfAnotherName) {
  fakes::TestCertificateAuthority ca;
  FakeHttpServer wrong_name(FakeHttpServer::Options{.tls = ca.issue({"other.test"})});
  FakeHttpServer right_name(FakeHttpServer::Options{.tls = ca.issue({kPortal})});
  for (auto* server : {&wrong_name, &right_name}) {
    SharedHttpClients clients(io_.get_executor(),
                              endpoints({portal_to(*server)}, ca.ca_file().string()));
    const HttpClient& srun = clients.srun_https_client();
    auto result = run([&] { return fetch(srun, get("https://portal.test/")); });
    if (server == &right_name) {
      ASSERT_TRUE(result) << result.error().full_form();
      EXPECT_EQ(result->first, 200);
      continue;
    }
    ASSERT_FALSE(result);
    ASSERT_TRUE(failure_of(result.error()));
    EXPECT_EQ(failure_of(result.error())->kind, HttpErrorKind::Certificate);
    EXPECT_FALSE(failure_of(result.error())->connected);
    EXPECT_TRUE(server->requests().empty());
  }
}

TEST_F(HttpClientTest, ProxyFromEnvironmentOnlyWhereTheClientAllowsIt) {
  FakeHttpServer proxy;
  proxy.reply_always(FakeReply::response(403, {}, ""));
  FakeHttpServer target;
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    ::setenv(name, proxy_url.c_str(), 1);
  SharedHttpClients clients(io_.get_executor(), endpoints());
  const HttpClient& campus = clients.campus_http_client();
  const HttpClient& srun = clients.srun_https_client();
  for (const char* name : kProxyVariables) ::unsetenv(name);

  auto direct = run([&] { return fetch(campus, get(local_url(target))); });
  ASSERT_TRUE(direct) << direct.error().full_form();
  EXPECT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(proxy.connections(), 0u);

  auto proxied = run([&] { return fetch(srun, get("https://portal.test/")); });
  ASSERT_FALSE(proxied);
  EXPECT_EQ(failure_of(proxied.error())->kind, HttpErrorKind::Connect);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line, "CONNECT portal.test:443 HTTP/1.1");
}

TEST_F(HttpClientTest, DefaultHeadersAndARequestsOwnUserAgent) {
  FakeHttpServer server;
  HttpClient c = client(fast_config());
  HttpRequest own = get(local_url(server));
  own.headers = {{"User-Agent", "Dr.COM HTTP CLIENT"}};
  ASSERT_TRUE(run([&] { return fetch(c, get(local_url(server))); }));
  ASSERT_TRUE(run([&] { return fetch(c, std::move(own)); }));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  auto user_agents = [](const fakes::RecordedRequest& r) {
    std::vector<std::string> values;
    for (const auto& [name, value] : r.headers)
      if (name == "User-Agent") values.push_back(value);
    return values;
  };
  EXPECT_EQ(user_agents(requests[0]), std::vector<std::string>{"Dessa Service"});
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_EQ(requests[0].header("Accept-Encoding"), std::nullopt);
  EXPECT_EQ(user_agents(requests[1]), std::vector<std::string>{"Dr.COM HTTP CLIENT"});
  EXPECT_EQ(requests[1].header("Accept"), "*/*");
}

TEST_F(HttpClientTest, PostKeepsHeaderOrderVersionAndBody) {
  FakeHttpServer server;
  HttpClient c = client(fast_config());
  HttpRequest post{
      .method = HttpMethod::Post,
      .url = url(local_url(server, "/eportal/?c=ACSetting&a=Login&wlanacname=")),
      .headers = {{"User-Agent", "Dr.COM HTTP CLIENT"},
                  {"Accept-Language", "zh-CN"},
                  {"Connection", "Close"},
                  {"Content-Type", "application/x-www-form-urlencoded"},
                  {"time", "1767225600"}},
      .body = SecretString("DDDDD=%2C1%2Cabc&upass=p+w%26%3D"),
      .version = HttpVersion::Http10,
      .fresh_connection = true,
  };
  HttpRequest bare{
      .method = HttpMethod::Post, .url = url(local_url(server, "/x")), .body = std::string("a=1")};
  ASSERT_TRUE(run([&] { return fetch(c, std::move(post)); }));
  ASSERT_TRUE(run([&] { return fetch(c, std::move(bare)); }));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& r = requests[0];
  EXPECT_EQ(r.request_line, "POST /eportal/?c=ACSetting&a=Login&wlanacname= HTTP/1.0");
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Host", "Accept", "User-Agent", "Accept-Language",
                                      "Connection", "Content-Type", "time", "Content-Length"}));
  EXPECT_EQ(r.body, "DDDDD=%2C1%2Cabc&upass=p+w%26%3D");
  // Nothing the caller did not ask for.
  EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[1].header("Expect"), std::nullopt);
  EXPECT_EQ(requests[1].body, "a=1");
}

TEST_F(HttpClientTest, ReadIdleLimitFiresOnASilentServer) {
  FakeHttpServer server;
  server.reply_always(FakeReply::silent());
  ClientConfig config = fast_config();
  config.read_timeout = 300ms;
  HttpClient c = client(config);
  const auto start = std::chrono::steady_clock::now();
  auto result = run([&] { return fetch(c, get(local_url(server))); });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  ASSERT_TRUE(failure_of(result.error()));
  EXPECT_EQ(failure_of(result.error())->kind, HttpErrorKind::Timeout);
  EXPECT_TRUE(failure_of(result.error())->connected);
  EXPECT_GE(elapsed, 300ms);
  EXPECT_LT(elapsed, 2s);
}

TEST_F(HttpClientTest, ReadIdleLimitRestartsAfterEveryRead) {
  FakeHttpServer server;
  FakeReply slow = FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
  slow.trickle_chunk = "ab";
  slow.trickle_interval = 150ms;
  slow.trickle_count = 3;
  server.reply_always(slow);
  ClientConfig config = fast_config();
  config.read_timeout = 400ms;
  HttpClient c = client(config);
  auto result = run([&] { return fetch(c, get(local_url(server))); });
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_EQ(result->second, "ababab");
}

TEST_F(HttpClientTest, BodiesAreCapped) {
  FakeHttpServer server;
  server.set_handler([](const fakes::RecordedRequest& r) {
    if (r.target == "/big") return FakeReply::response(200, {}, std::string(3 << 20, 'x'));
    if (r.target == "/exact") return FakeReply::response(200, {}, std::string(kMaxBodyBytes, 'y'));
    FakeReply endless = FakeReply::raw("HTTP/1.1 200 OK\r\n\r\n");
    endless.trickle_chunk = "z";
    endless.trickle_interval = 20ms;
    endless.trickle_count = 1000;
    return endless;
  });
  ClientConfig config = fast_config();
  config.total_timeout = 600ms;
  HttpClient c = client(config);

  auto exact = run([&] { return fetch(c, get(local_url(server, "/exact"))); });
  ASSERT_TRUE(exact) << exact.error().full_form();
  EXPECT_EQ(exact->second.size(), kMaxBodyBytes);

  auto big = run([&] { return fetch(c, get(local_url(server, "/big"))); });
  ASSERT_FALSE(big);
  EXPECT_EQ(failure_of(big.error())->kind, HttpErrorKind::Body);

  auto endless = run([&] { return fetch(c, get(local_url(server, "/endless"))); });
  ASSERT_FALSE(endless);
  EXPECT_EQ(failure_of(endless.error())->kind, HttpErrorKind::Timeout);
}

TEST_F(HttpClientTest, TheHeadArrivesBeforeTheBody) {
  FakeHttpServer server;
  FakeReply late_body = FakeReply::raw(
      "HTTP/1.1 500 Internal Server Error\r\n"
      "Content-Length: 4\r\n\r\n");
  late_body.trickle_chunk = "late";
  late_body.trickle_interval = 800ms;
  late_body.trickle_count = 1;
  server.reply_always(late_body);
  HttpClient c = client(fast_config());
  auto result = run([&]() -> asio::awaitable<Result<std::pair<milliseconds, std::string>>> {
    const auto start = std::chrono::steady_clock::now();
    auto response = co_await c.send(get(local_url(server)));
    if (!response) co_return std::move(response).error();
    const auto head_after =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    auto body = co_await response->body();
    if (!body) co_return std::move(body).error();
    co_return std::make_pair(head_after, std::move(*body));
  });
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_LT(result->first, 600ms);
  EXPECT_EQ(result->second, "late");
}

TEST_F(HttpClientTest, DroppingAResponseClosesItsConnection) {
  FakeHttpServer server;
  FakeReply endless = FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
  endless.trickle_chunk = "z";
  endless.trickle_interval = 20ms;
  endless.trickle_count = 500;
  server.reply_always(endless);
  HttpClient c = client(fast_config());
  auto status = run([&]() -> asio::awaitable<int> {
    auto response = co_await c.send(get(local_url(server)));
    co_return response ? response->status() : 0;
  });
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(server.wait_for_closed_connections(1, 1s));
}

TEST_F(HttpClientTest, ConnectTimeoutIsATimeoutBeforeAnyConnection) {
  // A listener that never accepts, with its backlog filled: further handshakes go unanswered.
  asio::io_context local;
  asio::ip::tcp::acceptor full(local,
                               asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  full.listen(0);
  std::vector<asio::ip::tcp::socket> fillers;
  for (int i = 0; i < 4; ++i) {
    // Started here, never completed: `local` is not run.
    fillers.emplace_back(local);
    fillers.back().async_connect(full.local_endpoint(), [](std::error_code) {});
  }
  ClientConfig config = fast_config();
  config.connect_timeout = 300ms;
  HttpClient c = client(config);
  const auto start = std::chrono::steady_clock::now();
  auto result = run([&] {
    return fetch(c, get("http://127.0.0.1:" + std::to_string(full.local_endpoint().port()) + "/"));
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(failure_of(result.error())->kind, HttpErrorKind::Timeout) << result.error().full_form();
  EXPECT_FALSE(failure_of(result.error())->connected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(HttpClientTest, FailuresAreClassified) {
  FakeHttpServer closing;
  closing.reply_always(FakeReply::close());
  FakeHttpServer short_body;
  FakeReply cut = FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
  cut.close_after = true;
  short_body.reply_always(cut);
  std::uint16_t refused_port;
  {
    FakeHttpServer gone;
    refused_port = gone.port();
  }
  HttpClient c = client(fast_config());
  struct Expected {
    std::string url;
    HttpErrorKind kind;
    bool connected;
  };
  const Expected cases[] = {
      {"http://127.0.0.1:" + std::to_string(refused_port) + "/", HttpErrorKind::Connect, false},
      {local_url(closing), HttpErrorKind::Request, true},
      {local_url(short_body), HttpErrorKind::Body, true},
      {"ftp://127.0.0.1/", HttpErrorKind::Scheme, false},
  };
  for (const auto& expected : cases) {
    auto result = run([&] { return fetch(c, get(expected.url)); });
    ASSERT_FALSE(result) << expected.url;
    ASSERT_TRUE(failure_of(result.error())) << expected.url;
    EXPECT_EQ(failure_of(result.error())->kind, expected.kind) << expected.url;
    EXPECT_EQ(failure_of(result.error())->connected, expected.connected) << expected.url;
    // The kind survives contexts.
    AppError wrapped = with_context(std::move(result).error(), "无法连接宿舍区认证网关");
    EXPECT_EQ(failure_of(wrapped)->kind, expected.kind);
  }
}

TEST_F(HttpClientTest, ErrorTextsNeverHoldTheQuery) {
  FakeHttpServer silent;
  silent.reply_always(FakeReply::silent());
  std::uint16_t refused_port;
  {
    FakeHttpServer gone;
    refused_port = gone.port();
  }
  ClientConfig config = fast_config();
  config.read_timeout = 200ms;
  HttpClient c = client(config);
  SharedHttpClients clients(io_.get_executor(), endpoints());
  const std::string query = "/cgi-bin/srun_portal?username=alice&password=%7BMD5%7Dsecret";
  const std::pair<const HttpClient*, std::string> cases[] = {
      {&c, "http://127.0.0.1:" + std::to_string(refused_port) + query},
      {&c, local_url(silent, query)},
      {&clients.srun_https_client(), "http://portal.test" + query},
  };
  for (const auto& [used, target] : cases) {
    auto result = run([&] { return fetch(*used, get(target)); });
    ASSERT_FALSE(result) << target;
    const std::string texts = result.error().full_form() + "\n" + result.error().diagnostic();
    EXPECT_EQ(texts.find("alice"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("secret"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("srun_portal"), std::string::npos) << texts;
  }
}

TEST_F(HttpClientTest, ACancelledRequestLeavesTheClientUsable) {
  using namespace asio::experimental::awaitable_operators;
  FakeHttpServer silent;
  silent.reply_always(FakeReply::silent());
  FakeHttpServer answering;
  HttpClient c = client(fast_config());
  auto raced = run([&]() -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto winner =
        co_await (c.send(get(local_url(silent))) || timer.async_wait(asio::use_awaitable));
    co_return winner.index() == 1;
  });
  EXPECT_TRUE(raced);
  ASSERT_TRUE(silent.wait_for_requests(1, 1s));
  // The abandoned transfer's connection is closed, not left to the pool.
  EXPECT_TRUE(silent.wait_for_closed_connections(1, 1s));
  auto after = run([&] { return fetch(c, get(local_url(answering))); });
  ASSERT_TRUE(after) << after.error().full_form();
  EXPECT_EQ(after->second, "ok");
}

TEST_F(HttpClientTest, TextIsDecodedWithTheResponsesCharset) {
  FakeHttpServer server;
  server.reply_always(FakeReply::response(200, {{"Content-Type", "text/html; charset=gbk"}},
                                          "\xC8\xCF\xD6\xA4\xB3\xC9\xB9\xA6"));
  HttpClient c = client(fast_config());
  auto text = run([&]() -> asio::awaitable<Result<std::string>> {
    auto response = co_await c.send(get(local_url(server)));
    if (!response) co_return std::move(response).error();
    co_return co_await response->text();
  });
  ASSERT_TRUE(text) << text.error().full_form();
  EXPECT_EQ(*text, "认证成功");
}

TEST_F(HttpClientTest, UpdateClientFollowsUpToFiveHttpsRedirects) {
  fakes::TestCertificateAuthority ca;
  FakeHttpServer server(FakeHttpServer::Options{.tls = ca.issue({kPortal})});
  FakeHttpServer plain;
  server.set_handler([&plain](const fakes::RecordedRequest& r) {
    const int hop = r.target.starts_with("/r") ? std::stoi(r.target.substr(2)) : 0;
    if (hop > 0)
      return FakeReply::response(302, {{"Location", "/r" + std::to_string(hop - 1)}}, "");
    if (r.target == "/to-http")
      return FakeReply::response(302, {{"Location", local_url(plain)}}, "");
    return FakeReply::response(200, {}, "arrived");
  });
  SharedHttpClients clients(io_.get_executor(),
                            endpoints({portal_to(server)}, ca.ca_file().string()));
  const HttpClient& update = clients.update_http_client();

  auto five = run([&] { return fetch(update, get("https://portal.test/r5")); });
  ASSERT_TRUE(five) << five.error().full_form();
  EXPECT_EQ(five->second, "arrived");

  auto six = run([&] { return fetch(update, get("https://portal.test/r6")); });
  ASSERT_FALSE(six);
  EXPECT_EQ(failure_of(six.error())->kind, HttpErrorKind::Redirect);

  auto to_http = run([&] { return fetch(update, get("https://portal.test/to-http")); });
  ASSERT_FALSE(to_http);
  EXPECT_EQ(failure_of(to_http.error())->kind, HttpErrorKind::Scheme);
  EXPECT_EQ(plain.connections(), 0u);
}

TEST(CheckHeaderText, AcceptsVisibleAsciiSpacesAndTabsOnly) {
  EXPECT_TRUE(check_header_text("http://10.0.0.1/a79.htm?x=1\t y"));
  EXPECT_TRUE(check_header_text(""));
  for (const char* value : {"a\x7f", "a\x01", "\xE5\xAE\xBF", "a\r\nb"})
    EXPECT_FALSE(check_header_text(value)) << value;
}

TEST_F(HttpClientTest, AStreamedBodyHeldBackByASlowReaderArrivesWhole) {
  // Four times what a streamed body may hold unread: the server is paused and resumed.
  std::string body;
  for (int i = 0; body.size() < 4 * 1024 * 1024; ++i) body += std::to_string(i) + ",";
  FakeHttpServer server;
  server.reply_always(FakeReply::response(200, {}, body));
  HttpClient c = client(fast_config());
  auto result =
      run([&]() -> asio::awaitable<Result<std::pair<std::optional<std::uint64_t>, std::string>>> {
        HttpRequest request = get(local_url(server));
        request.streamed_body = true;
        auto response = co_await c.send(std::move(request));
        if (!response) co_return std::move(response).error();
        // Longer than the read limit: a held-back server is not idle.
        asio::steady_timer wait(co_await asio::this_coro::executor, 2500ms);
        co_await wait.async_wait(asio::use_awaitable);
        std::string received;
        for (;;) {
          auto chunk = co_await response->next_chunk();
          if (!chunk) co_return std::move(chunk).error();
          if (!*chunk) break;
          received += **chunk;
        }
        co_return std::make_pair(response->exact_length(), std::move(received));
      });
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_EQ(result->first, body.size());
  EXPECT_TRUE(result->second == body);
}

TEST_F(HttpClientTest, ARequestsOwnTimeLimitCoversItsBody) {
  FakeHttpServer server;
  FakeReply slow = FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
  slow.trickle_chunk = "x";
  slow.trickle_interval = 100ms;
  slow.trickle_count = 10;
  server.reply_always(slow);
  HttpClient c = client(fast_config());
  HttpRequest request = get(local_url(server));
  request.timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto result = run([&] { return fetch(c, std::move(request)); });
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(failure_of(result.error())->kind, HttpErrorKind::Timeout);
  EXPECT_LT(took, 900ms);
}

}  // namespace
}  // namespace tarvo
