/*
 * Runs whole dormitory logins against fake probe, gateway and portal servers on loopback, then
 * checks what the servers received and what the login returned. The fixture starts with a probe
 * answer that leads to the gateway and a gateway that reports success, so a bare login() succeeds
 * and a test changes just the part it is about. With enhanced() settings an HTTPS request goes to
 * the portal before anything goes to the gateway. The gateway's request list and the submitted_
 * flag show how far a login got, and tests that loop must reset that flag themselves.
 */
#include "app/reconnect/connection/check_services.h"
#include "app/reconnect/connection/environment_check.h"
#include "campus_fixture.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>

namespace tarvo::reconnect::testing {
namespace {

using fakes::FakeReply;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The number in the marker decides: 3 means success, while the table further down expects 2 to be
// a refusal and 13 to be unrecognised.
constexpr const char* kSuccessPage = "<!--Dr.COMWebLoginID_3.htm-->";

class DormLoginTest : public CampusTest {
 protected:
  // A later reply_always() takes the place of these answers, which is how single tests override
  // them.
  DormLoginTest() {
    probe_.reply_always(dorm_redirect());
    gateway_.reply_always(FakeReply::response(200, {}, kSuccessPage));
  }

  // Points the gateway or the portal at a port where nothing listens.
  void unreachable(bool gateway) {
    CampusEndpoints e = endpoints();
    std::uint16_t closed;
    {
      // The fake server picks a port and gives it up when the block ends, so the number belongs to
      // a port that was just closed and a connection to it is refused at once instead of timing
      // out.
      fakes::FakeHttpServer gone;
      closed = gone.port();
    }
    e.connect_to[gateway ? 0 : 1] = std::string(gateway ? "127.0.0.1:801" : "portal.test:443") +
                                    ":127.0.0.1:" + std::to_string(closed);
    use(e);
  }

  // The clients are given the endpoints when they are built, so both members must be set from the
  // same value. Changing access_->endpoints alone would leave clients made for the old addresses.
  void use(const CampusEndpoints& e) {
    access_ = access();
    access_->endpoints = e;
    access_->clients = std::make_shared<SharedHttpClients>(runtime_->executor(), e);
  }

  // Looks at the first link of the error and gives an empty text when that link has no debug text.
  static std::string debug_of(const AppError& error) {
    return error.links().front().debug.value_or("");
  }
};

// Keeps order and duplicates, so a header sent twice shows up twice in a comparison.
std::vector<std::string> names(const fakes::RecordedRequest& request) {
  std::vector<std::string> out;
  for (const auto& [name, value] : request.headers) out.push_back(name);
  return out;
}

TEST_F(DormLoginTest, TheGatewayGetsEveryPairAndHeaderInOrderOverHttp10) {
  // Taken before the login so that the time header can be bracketed between this moment and the
  // end of the test.
  const auto before = std::chrono::system_clock::now();
  Result<CheckOutcome> result = login();
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_EQ(result->message(), "宿舍区认证成功");
  EXPECT_TRUE(submitted_->load());

  const auto requests = gateway_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.request_line,
            "POST /eportal/?c=ACSetting&a=Login&jsVersion=3.0&wlanuserip=127.0.0.1&wlanacname=ac1"
            "&wlanacip=10.0.0.1 HTTP/1.0");
  EXPECT_EQ(r.header("Host"), "127.0.0.1:801");
  EXPECT_EQ(r.header("Accept"), "*/*");
  std::vector<std::string> added;
  // Filters out headers that are not under test here, such as Host and Accept, so that their
  // position does not matter. The five that remain must come in exactly this order and once each.
  for (const auto& name : names(r)) {
    if (name == "User-Agent" || name == "Accept-Language" || name == "Connection" ||
        name == "Content-Type" || name == "time")
      added.push_back(name);
  }
  EXPECT_THAT(added,
              ElementsAre("User-Agent", "Accept-Language", "Connection", "Content-Type", "time"));
  EXPECT_EQ(r.header("User-Agent"), "Dr.COM HTTP CLIENT");
  EXPECT_EQ(r.header("Accept-Language"), "zh-CN");
  EXPECT_EQ(r.header("Connection"), "Close");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  const std::string time = r.header("time").value_or("");
  EXPECT_THAT(time, MatchesRegex("[1-9][0-9]*"));
  const auto sent = std::chrono::system_clock::time_point(std::chrono::seconds(std::stoll(time)));
  // The header holds whole seconds, so the start is rounded down first. A login begun at 100.7 s
  // may send 100, which is below 100.7 but not below 100.
  EXPECT_GE(sent, std::chrono::floor<std::chrono::seconds>(before));
  EXPECT_LE(sent, std::chrono::system_clock::now());
  // The body is form-encoded: %2C is a comma, so the account goes out as ,0,20230001. In the
  // password a space becomes + and & becomes %26, otherwise the & would end the pair early.
  EXPECT_EQ(r.body,
            "DDDDD=%2C0%2C20230001&upass=P%40ss+word%261&0MKKey=0123456789&"
            "ver=1.3.5.201712141.P.W.A");
  // Without enhanced security nothing goes to the portal first.
  EXPECT_TRUE(portal_.requests().empty());
}

// Device and mode together choose the one character between the commas: 0 or b for a device that
// is no phone, 1 or a for a phone, with the Standard value first in both pairs. The & at the end
// of the expected text proves that nothing follows the account.
TEST_F(DormLoginTest, TheAccountPrefixFollowsDeviceAndMode) {
  backend_.store("abc", "pw");
  struct Case {
    DeviceType device;
    DormAuthMode mode;
    const char* ddddd;
  };
  const Case cases[] = {
      {DeviceType::NonPhone, DormAuthMode::Standard, "DDDDD=%2C0%2Cabc&"},
      {DeviceType::NonPhone, DormAuthMode::Seamless, "DDDDD=%2Cb%2Cabc&"},
      {DeviceType::Phone, DormAuthMode::Standard, "DDDDD=%2C1%2Cabc&"},
      {DeviceType::Phone, DormAuthMode::Seamless, "DDDDD=%2Ca%2Cabc&"},
  };
  // Request i is compared with case i below, so each login has to succeed and send one gateway
  // request. A failure stops the test here instead of shifting the comparison.
  for (const Case& c : cases) {
    Settings settings;
    settings.dorm_device_type = c.device;
    settings.dorm_auth_mode = c.mode;
    ASSERT_TRUE(login(settings));
  }
  const auto requests = gateway_.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(requests[i].body.starts_with(cases[i].ddddd));
}

// The redirect has no wlanacname at all. The login still goes out and keeps the pair with an empty
// value, so the gateway sees the same set of names.
TEST_F(DormLoginTest, AnEmptyAcNameIsSentAsAnEmptyValue) {
  probe_.reply_always(dorm_redirect("wlanuserip=127.0.0.1&wlanacip=10.0.0.1"));
  ASSERT_TRUE(login());
  ASSERT_EQ(gateway_.requests().size(), 1u);
  EXPECT_THAT(gateway_.requests()[0].target,
              ::testing::HasSubstr("&wlanacname=&wlanacip=10.0.0.1"));
}

// The status is judged first: a 500 fails even with the success page as its body. Then a marker
// outweighs any text, so marker 3 wins over a failure text and marker 13 is not rescued by the
// success text after it. Without a marker the text must match as a whole, ignoring case and
// surrounding white space; one extra x after the page makes it unrecognised.
TEST_F(DormLoginTest, EveryGatewayAnswerIsRead) {
  struct Case {
    const char* name;
    FakeReply reply;
    const char* error;  // nullptr: success
    // True where the request went out but no complete answer could be read, so the gateway may
    // have accepted the login all the same.
    bool may_be_lost = false;
  };
  const std::string body_page = "<html><body>\n Login succeed.\n</body></html>\n";
  const Case cases[] = {
      {"marker 3 over a failure text",
       FakeReply::response(200, {}, "<p>登录失败</p><!--Dr.COMWebLoginID_3.htm-->"), nullptr},
      {"marker 2 with spaces", FakeReply::response(200, {}, "<!-- Dr.COMWebLoginID_2.htm -->"),
       "宿舍区网关拒绝了登录，请核对校园网账号和密码"},
      {"marker 13", FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_13.htm-->Login succeed."),
       "宿舍区网关未返回可识别的登录结果"},
      {"plain text in capitals", FakeReply::response(200, {}, "  LOGIN SUCCEED.  "), nullptr},
      {"success body", FakeReply::response(200, {}, body_page), nullptr},
      {"success body with text after it", FakeReply::response(200, {}, body_page + "x"),
       "宿舍区网关未返回可识别的登录结果"},
      {"GBK page with the marker",
       FakeReply::response(200, {{"Content-Type", "text/html; charset=gb2312"}},
                           "\xC8\xCF\xD6\xA4\xB3\xC9\xB9\xA6<!--Dr.COMWebLoginID_3.htm-->"),
       nullptr},
      {"redirect", FakeReply::response(302, {{"Location", "http://127.0.0.1/ok"}}, ""),
       "宿舍区认证网关返回 HTTP 302 Found"},
      {"server error", FakeReply::response(500, {}, kSuccessPage),
       "宿舍区认证网关返回 HTTP 500 Internal Server Error"},
      {"closed without an answer", FakeReply::close(), "无法连接宿舍区认证网关", true},
      {"a body over the cap", FakeReply::response(200, {}, std::string(kMaxBodyBytes + 1, ' ')),
       "无法读取宿舍区认证结果", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.reply_always(c.reply);
    // The flag stays set from the round before, so without this reset the check after login()
    // would pass on an old value.
    submitted_->store(false);
    Result<CheckOutcome> result = login();
    EXPECT_TRUE(submitted_->load());
    if (!c.error) {
      ASSERT_TRUE(result) << result.error().full_form();
      EXPECT_EQ(result->message(), "宿舍区认证成功");
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().short_form(), c.error);
    EXPECT_EQ(answer_may_be_lost(result.error()), c.may_be_lost);
  }
}

// A refused connection gives the same short message as a connection closed without an answer, and
// submitted_ is set in both cases. Only answer_may_be_lost() tells them apart: here no request got
// through, so there is no answer to lose.
TEST_F(DormLoginTest, AnUnreachableGatewayIsNoLostAnswer) {
  unreachable(true);
  Result<CheckOutcome> result = login();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().short_form(), "无法连接宿舍区认证网关");
  EXPECT_TRUE(submitted_->load());
  EXPECT_FALSE(answer_may_be_lost(result.error()));
}

// The check asks whether the portal can be reached over verified TLS, not whether the page is
// good, so a 500 is enough for the login to go on.
TEST_F(DormLoginTest, AnyHttpsAnswerLetsTheLoginGoOn) {
  portal_.reply_always(FakeReply::response(500, {}, "error"));
  Result<CheckOutcome> result = login(enhanced());
  ASSERT_TRUE(result) << result.error().full_form();
  const auto checks = portal_.requests();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].request_line, "GET / HTTP/1.1");
  EXPECT_EQ(checks[0].header("Host"), "portal.test");
  EXPECT_EQ(gateway_.requests().size(), 1u);
}

TEST_F(DormLoginTest, AFailedHttpsCheckKeepsThePasswordHome) {
  struct Case {
    const char* name;
    // Run just before the login of its own row, because the rows overwrite the same access_ and
    // would undo each other if arranged in advance.
    std::function<void()> arrange;
    const char* reason;
  };
  // The certificate comes from the same test CA as the genuine portal's, so the host name is the
  // one thing wrong with it.
  fakes::FakeHttpServer impostor(tls_options(ca_.issue({"other.test"})));
  const Case cases[] = {
      {"certificate for another name",
       [&] {
         CampusEndpoints e = endpoints();
         e.connect_to[1] = "portal.test:443:127.0.0.1:" + std::to_string(impostor.port());
         use(e);
       },
       "连接或 TLS 握手失败"},
      {"connection refused", [&] { unreachable(false); }, "连接或 TLS 握手失败"},
      {"closed after the handshake",
       [&] {
         // Brings back the working portal address, since the row before left access_ pointing at a
         // closed port.
         use(endpoints());
         portal_.reply_always(FakeReply::close());
       },
       "未收到有效的 HTTPS 响应头"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Result<CheckOutcome> result = login(enhanced());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().has(ContextKind::EnvironmentUnverified));
    // The user sees the fixed text alone; the technical reason and the time taken are kept in the
    // debug text.
    EXPECT_EQ(result.error().full_form(), kEnvironmentUnverified);
    EXPECT_THAT(debug_of(result.error()),
                MatchesRegex(std::string(c.reason) + "（耗时 [0-9]+ ms）"));
    EXPECT_FALSE(submitted_->load());
    EXPECT_FALSE(answer_may_be_lost(result.error()));
  }
  // The list gathers requests from all rows, so one look after the loop covers the three of them.
  EXPECT_TRUE(gateway_.requests().empty());
}

TEST_F(DormLoginTest, AStalledHandshakeIsATimeOut) {
  // Connections complete in the kernel's backlog; no TLS answer ever comes.
  asio::io_context io;
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  CampusEndpoints e = endpoints();
  e.connect_to[1] = "portal.test:443:127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  use(e);
  // The steady clock is not moved by changes to the system time. The test itself takes at least
  // five seconds, because it waits for the real limit.
  const auto started = std::chrono::steady_clock::now();
  Result<CheckOutcome> result = login(enhanced());
  ASSERT_FALSE(result);
  EXPECT_THAT(debug_of(result.error()), MatchesRegex("HTTPS 探测超时（耗时 [0-9]+ ms）"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(gateway_.requests().empty());
}

TEST_F(DormLoginTest, ANetworkChangeDuringTheCheckCancelsTheLogin) {
  portal_.set_handler([this](const fakes::RecordedRequest&) {
    // Sent before the reply, so the change is already known when the check ends. The 404 alone
    // would have let the login go on.
    network_tx_->send(1);
    return FakeReply::response(404, {}, "");
  });
  Result<CheckOutcome> result = login(enhanced());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full_form(), kNetworkSwitched);
  EXPECT_EQ(portal_.requests().size(), 1u);
  EXPECT_TRUE(gateway_.requests().empty());
  EXPECT_FALSE(submitted_->load());
}

// Both failures are present, and the network change is the one reported: blaming the environment
// would mislead when the check ran on a network that is already gone.
TEST_F(DormLoginTest, ANetworkChangeWinsOverAFailedCheck) {
  unreachable(false);
  network_tx_->send(7);
  Result<CheckOutcome> result = login(enhanced());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full_form(), kNetworkSwitched);
  EXPECT_FALSE(result.error().has(ContextKind::EnvironmentUnverified));
  EXPECT_TRUE(gateway_.requests().empty());
}

TEST_F(DormLoginTest, TheCheckUsesNoProxy) {
  std::uint16_t closed;
  {
    fakes::FakeHttpServer gone;
    closed = gone.port();
  }
  // Nothing listens at the proxy address, so a client that obeyed the variables could not reach
  // the portal.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed);
  ::setenv("HTTPS_PROXY", proxy.c_str(), 1);
  ::setenv("https_proxy", proxy.c_str(), 1);
  ::setenv("ALL_PROXY", proxy.c_str(), 1);
  // Clients are built anew after the variables are set, so they would pick up the proxy if they
  // read it at construction. The variables are removed before the first ASSERT, because a failing
  // ASSERT leaves the test at once and later tests in the process would inherit them.
  use(endpoints());
  Result<CheckOutcome> result = login(enhanced());
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("https_proxy");
  ::unsetenv("ALL_PROXY");
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_EQ(portal_.requests().size(), 1u);
}

}  // namespace
}  // namespace tarvo::reconnect::testing
