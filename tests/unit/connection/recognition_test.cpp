/*
 * Feeds the probe a table of answers and checks what the login takes each one for: the dormitory
 * gateway, the staff portal, an existing connection or a foreign network. Every row runs a
 * complete login against fresh servers, and the verdict is read from the result together with
 * which server was contacted. The log records are part of the contract, so a row lists exactly
 * those it expects, in order. The remaining tests cover the user address taken from a portal
 * entry, an unreachable probe, a missing configuration and the shape of the probe request.
 */
#include <gmock/gmock.h>

#include "campus_fixture.h"
#include "support/log_call_site.h"

namespace tarvo::reconnect::testing {
namespace {

using fakes::FakeReply;

// Compared as plain text with the source_file of a record, so the backslashes and the absent
// extension count.
constexpr const char* kProbe = "src\\networking\\probe";
constexpr const char* kDorm = "src\\networking\\drcom\\mod";
constexpr const char* kUnmatched = "响应未匹配已知的校园网认证门户";

// Staff means that the login was handed to the portal, not that it succeeded: the portal in the
// table test answers 404, so these logins end in an error.
enum class Expect { Dormitory, Staff, Online, NotOnCampus };

// Level, message and source must match exactly, while the detail is searched for a part, which
// leaves room for texts that vary.
struct LoggedLine {
  LogLevel level;
  std::string message;
  std::string source;
  // Must appear in the detail; empty: any detail.
  std::string detail;
};

struct ProbeCase {
  const char* name;
  FakeReply reply;
  Expect expect;
  // Empty means that the row must log nothing at all, not that its records go unchecked.
  std::vector<LoggedLine> logs = {};
  bool enhanced = false;
  // Staff: the first request the portal gets.
  std::string entry_target = {};
};

FakeReply page(int status, std::vector<std::pair<std::string, std::string>> headers,
               std::string body) {
  return FakeReply::response(status, std::move(headers), std::move(body));
}

// An empty location leaves the header out entirely, which is the case of a redirect without an
// address. The Server header is a parameter because a gateway redirect is recognised partly by it.
FakeReply redirect_to(int status, std::string server, std::string location) {
  std::vector<std::pair<std::string, std::string>> headers = {{"Server", std::move(server)}};
  if (!location.empty()) headers.emplace_back("Location", std::move(location));
  return page(status, std::move(headers), "");
}

// Satisfies all the gateway rules by itself, so a row that uses it and is still refused fails for
// its status or Server value alone.
const std::string kGatewayLocation =
    "http://127.0.0.1/a79.htm?wlanuserip=127.0.0.1&wlanacname=ac1&wlanacip=10.0.0.1";

// The length is that of the text after conversion to UTF-8, not of the bytes received, as the GBK
// and GB18030 rows show. Rows built with redirect_to() have length 0 because it sends no body,
// while those built with dorm_redirect() expect the 21 bytes of the body it brings along.
LoggedLine unmatched(const std::string& status, std::size_t length) {
  return {LogLevel::Warn, kUnmatched, kProbe,
          "HTTP 状态码：" + status + "\n响应长度：" + std::to_string(length) + " 字节"};
}

// A gateway redirect needs status 302, the exact Server value, the right host and path, and
// non-empty wlanuserip and wlanacip; wlanacname may be missing. A redirect that fails on status,
// server, host or path is simply foreign and logs just the unmatched warning. One that looks like
// the gateway's but has a bad Location or lacks a parameter logs an error saying why, followed by
// the same warning, so the order of the two records matters.
std::vector<ProbeCase> probe_cases() {
  // Upper-case names are accepted in the tag, and the &amp; in the address has to become a plain &
  // before the request, as the row's entry_target shows.
  const std::string meta =
      "<html><head><META HTTP-EQUIV=\"Refresh\" content=\"0;URL=https://portal.test/"
      "srun_portal_pc?ac_id=1&amp;user_ip=10.1.2.3\"></head></html>";
  // A refresh to the portal's host over plain http must not be followed. The text is pure ASCII,
  // so size() is also the logged length.
  const std::string plain_meta =
      "<meta http-equiv=refresh content=\"0;url=http://portal.test/srun_portal_pc\">";
  return {
      {"gateway redirect", dorm_redirect(), Expect::Dormitory},
      {"redirect without wlanacname", dorm_redirect("wlanuserip=127.0.0.1&wlanacip=10.0.0.1"),
       Expect::Dormitory},
      {"status 301 is no gateway redirect",
       redirect_to(301, "NetEngine Server 1.0", kGatewayLocation),
       Expect::NotOnCampus,
       {unmatched("301 Moved Permanently", 0)}},
      {"status 307 is no gateway redirect",
       redirect_to(307, "NetEngine Server 1.0", kGatewayLocation),
       Expect::NotOnCampus,
       {unmatched("307 Temporary Redirect", 0)}},
      {"server with a trailing space",
       redirect_to(302, "NetEngine Server 1.0 ", kGatewayLocation),
       Expect::NotOnCampus,
       {unmatched("302 Found", 0)}},
      {"gateway redirect without Location",
       redirect_to(302, "NetEngine Server 1.0", ""),
       Expect::NotOnCampus,
       {{LogLevel::Error, "宿舍区重定向响应缺少 Location 标头", kDorm, ""},
        unmatched("302 Found", 0)}},
      {"Location that is not text",
       redirect_to(302, "NetEngine Server 1.0", "http://127.0.0.1/a79.htm?x=\xC3\xA9"),
       Expect::NotOnCampus,
       {{LogLevel::Error, "宿舍区重定向的 Location 标头无效", kDorm, ""},
        unmatched("302 Found", 0)}},
      {"relative gateway Location",
       redirect_to(302, "NetEngine Server 1.0", "/a79.htm?wlanuserip=127.0.0.1&wlanacip=10.0.0.1"),
       Expect::NotOnCampus,
       {{LogLevel::Error, "无法解析宿舍区重定向地址", kDorm, ""}, unmatched("302 Found", 0)}},
      {"redirect to another host",
       redirect_to(302, "NetEngine Server 1.0",
                   "http://127.0.0.2/a79.htm?wlanuserip=127.0.0.1&wlanacip=10.0.0.1"),
       Expect::NotOnCampus,
       {unmatched("302 Found", 0)}},
      {"redirect to another path",
       redirect_to(302, "NetEngine Server 1.0",
                   "http://127.0.0.1/a80.htm?wlanuserip=127.0.0.1&wlanacip=10.0.0.1"),
       Expect::NotOnCampus,
       {unmatched("302 Found", 0)}},
      {"redirect without wlanuserip",
       dorm_redirect("wlanacname=a&wlanacip=10.0.0.1"),
       Expect::NotOnCampus,
       {{LogLevel::Error, "宿舍区重定向地址缺少 wlanuserip 参数", kDorm, ""},
        unmatched("302 Found", 21)}},
      {"redirect with an empty wlanacip",
       dorm_redirect("wlanuserip=127.0.0.1&wlanacip="),
       Expect::NotOnCampus,
       {{LogLevel::Error, "宿舍区重定向地址缺少 wlanacip 参数", kDorm, ""},
        unmatched("302 Found", 21)}},
      {"another user address with enhanced security",
       dorm_redirect("wlanuserip=127.0.0.2&wlanacip=10.0.0.1"),
       Expect::NotOnCampus,
       {{LogLevel::Error, "重定向中的用户地址与本机地址不符", kDorm,
         "本机 IP：127.0.0.1\n重定向 IP：127.0.0.2"},
        unmatched("302 Found", 21)},
       true},
      {"the local address with leading zeros",
       dorm_redirect("wlanuserip=127.000.000.001&wlanacip=10.0.0.1"),
       Expect::NotOnCampus,
       {{LogLevel::Error, "重定向中的用户地址与本机地址不符", kDorm, "本机 IP：127.0.0.1\n"},
        unmatched("302 Found", 21)},
       true},
      {"the local address with enhanced security", dorm_redirect(), Expect::Dormitory, {}, true},
      {"another user address without enhanced security",
       dorm_redirect("wlanuserip=127.0.0.2&wlanacip=10.0.0.1"), Expect::Dormitory},
      {"drcomok! between white space", page(200, {}, " drcomok!\n"), Expect::Online},
      {"DRCOMOK! in capitals",
       page(200, {}, "DRCOMOK!"),
       Expect::NotOnCampus,
       {unmatched("200 OK", 8)}},
      {"drcomok! with another status",
       page(204, {}, ""),
       Expect::NotOnCampus,
       {unmatched("204 No Content", 0)}},
      {"meta refresh to the portal",
       page(200, {{"Content-Type", "TEXT/HTML; charset=gbk"}}, meta),
       Expect::Staff,
       {},
       false,
       "/srun_portal_pc?ac_id=1&user_ip=10.1.2.3"},
      {"meta refresh to plain http",
       page(200, {{"Content-Type", "text/html"}}, plain_meta),
       Expect::NotOnCampus,
       {unmatched("200 OK", plain_meta.size())}},
      {"portal page served as text/plain",
       page(200, {{"Content-Type", "text/plain"}}, meta),
       Expect::NotOnCampus,
       {unmatched("200 OK", meta.size())}},
      {"relative portal Location",
       redirect_to(302, "nginx", "/srun_portal_pc?ac_id=1"),
       Expect::NotOnCampus,
       {unmatched("302 Found", 0)}},
      {"portal Location",
       redirect_to(302, "nginx", "https://portal.test/srun_portal_pc?ac_id=3&ip=abc"),
       Expect::Staff,
       {},
       false,
       "/srun_portal_pc?ac_id=3&ip=abc"},
      {"portal Location on another port",
       redirect_to(302, "nginx", "https://portal.test:8443/srun_portal_pc?ac_id=3"),
       Expect::NotOnCampus,
       {unmatched("302 Found", 0)}},
      {"portal index page",
       redirect_to(303, "nginx", "https://PORTAL.test/index_5.html"),
       Expect::Staff,
       {},
       false,
       "/index_5.html"},
      {"server error",
       page(500, {}, "oops"),
       Expect::NotOnCampus,
       {unmatched("500 Internal Server Error", 4)}},
      {"status without a phrase",
       page(299, {}, ""),
       Expect::NotOnCampus,
       {unmatched("299 <unknown status code>", 0)}},
      // 宿舍 in GBK: four bytes on the wire, six in UTF-8.
      {"GBK page",
       page(200, {{"Content-Type", "text/html; charset=GBK"}}, "\xCB\xDE\xC9\xE1"),
       Expect::NotOnCampus,
       {unmatched("200 OK", 6)}},
      // U+20AC is 0x80 in GB18030, three bytes in UTF-8.
      {"GB18030 page",
       page(200, {{"Content-Type", "text/html; charset=gb18030"}}, "\x80"),
       Expect::NotOnCampus,
       {unmatched("200 OK", 3)}},
      {"a body over the cap",
       page(200, {}, std::string(kMaxBodyBytes + 1, 'x')),
       Expect::NotOnCampus,
       {{LogLevel::Error, "无法读取网络探测响应", kProbe, ""}}},
      {"a closed connection",
       FakeReply::close(),
       Expect::NotOnCampus,
       {{LogLevel::Error, "无法访问网络探测地址", kProbe, ""}}},
  };
}

class RecognitionTest : public CampusTest {};

TEST_F(RecognitionTest, EveryProbeAnswerEndsAsItShould) {
  gateway_.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->"));
  for (const ProbeCase& c : probe_cases()) {
    SCOPED_TRACE(c.name);
    // Reset for each row, since a login that gets as far as reading the account changes the state.
    // The Offline check below would otherwise see what an earlier row left.
    status_tx_->send(ConnectionStatus{true, ConnectionState::Offline});
    // New servers for each row start with empty request lists, so the counts below belong to this
    // row alone.
    fakes::FakeHttpServer probe;
    probe.reply_always(c.reply);
    fakes::FakeHttpServer gateway;
    gateway.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->"));
    fakes::FakeHttpServer portal(tls_options(ca_.issue({kPortalHost})));
    // A 404 is enough for the environment check of the enhanced rows, which accepts any HTTPS
    // answer, and it also brings a staff login to an early end.
    portal.reply_always(FakeReply::response(404, {}, ""));
    CampusEndpoints e = endpoints();
    e.probe_url = "http://127.0.0.1:" + std::to_string(probe.port()) + "/";
    e.connect_to = {"127.0.0.1:801:127.0.0.1:" + std::to_string(gateway.port()),
                    std::string(kPortalHost) + ":443:127.0.0.1:" + std::to_string(portal.port())};
    auto a = access();
    a->endpoints = e;
    // Built from this row's endpoints, because the ports differ on every round.
    a->clients = std::make_shared<SharedHttpClients>(runtime_->executor(), e);
    access_ = a;
    Settings settings;
    settings.dorm_enhanced_security = c.enhanced;

    Result<CheckOutcome> result = login(settings);

    const auto portal_requests = portal.requests();
    const auto gateway_requests = gateway.requests();
    switch (c.expect) {
      case Expect::Dormitory:
        ASSERT_TRUE(result) << result.error().full_form();
        EXPECT_EQ(result->message(), "宿舍区认证成功");
        EXPECT_EQ(gateway_requests.size(), 1u);
        break;
      case Expect::Staff:
        // The failure is expected because of the portal's 404s. What proves the recognition is the
        // first address requested there, and the list is checked for content before it is indexed.
        ASSERT_FALSE(result);
        EXPECT_TRUE(gateway_requests.empty());
        ASSERT_FALSE(portal_requests.empty());
        EXPECT_EQ(portal_requests[0].target, c.entry_target);
        break;
      case Expect::Online:
      case Expect::NotOnCampus:
        // Being online already or off campus is a regular outcome, not an error, so the result
        // holds a value and the kind tells the two apart.
        ASSERT_TRUE(result) << result.error().full_form();
        EXPECT_EQ(result->kind, c.expect == Expect::Online ? CheckOutcome::Kind::AlreadyOnline
                                                           : CheckOutcome::Kind::NotOnCampus);
        EXPECT_TRUE(gateway_requests.empty());
        // Only the environment check may reach the portal.
        EXPECT_LE(portal_requests.size(), c.enhanced ? 1u : 0u);
        // The account is read only for a login.
        EXPECT_EQ(status_rx_->borrow().state, ConnectionState::Offline);
        break;
    }

    // Equal counts are required first: this catches a record too many as well as one too few, and
    // keeps the index within c.logs. Taking the records also empties the store for the next row.
    const auto records = take_log_records();
    ASSERT_EQ(records.size(), c.logs.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].level, c.logs[i].level);
      EXPECT_EQ(std::string(records[i].message), c.logs[i].message);
      EXPECT_EQ(std::string(records[i].source_file), c.logs[i].source);
      EXPECT_THAT(std::string(records[i].detail), ::testing::HasSubstr(c.logs[i].detail));
    }
  }
}

TEST_F(RecognitionTest, AStaffEntryCarriesTheFirstValidUserAddress) {
  probe_.reply_always(redirect_to(
      302, "nginx",
      "https://portal.test/srun_portal_pc?ac_id=4&ip=abc&user_ip=10.0.0.9&ip=10.0.0.8"));
  Result<CheckOutcome> result = login();
  ASSERT_FALSE(result);
  // Discovery ends on the 404 with the address's AC ID; the challenge sends the user address.
  EXPECT_EQ(result.error().short_form(), "无法取得教工区认证挑战");
  const auto requests = portal_.requests();
  // The first request is the entry page and the second the challenge; the login request is not
  // reached because the challenge also gets a 404.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/cgi-bin/get_challenge?username=20230001&ip=10.0.0.9");
}

TEST_F(RecognitionTest, AnUnreachableProbeIsNotOnCampus) {
  CampusEndpoints e = endpoints();
  {
    // Gone at the end of the block, so the probe address keeps a port where nothing listens any
    // more.
    fakes::FakeHttpServer gone;
    e.probe_url = "http://127.0.0.1:" + std::to_string(gone.port()) + "/";
  }
  access_ = access();
  access_->endpoints = e;
  access_->clients = std::make_shared<SharedHttpClients>(runtime_->executor(), e);
  Result<CheckOutcome> result = login();
  // A failed probe is logged, but the caller gets an ordinary outcome instead of an error.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->kind, CheckOutcome::Kind::NotOnCampus);
  const auto records = take_log_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::string(records[0].message), "无法访问网络探测地址");
  // The second of the two calls with this message: the first is the unusable probe address.
  const test_support::LineRange first = test_support::log_call_lines(
      "src/app/reconnect/connection/connect_and_login.cpp", "probe_url.error()");
  const test_support::LineRange second = test_support::log_call_lines(
      "src/app/reconnect/connection/connect_and_login.cpp", "response.error().diagnostic()");
  // Confirms that the two searches found different calls in the assumed order; otherwise the range
  // check below would prove nothing.
  EXPECT_GT(second.first, first.last);
  EXPECT_GE(records[0].source_line, second.first);
  EXPECT_LE(records[0].source_line, second.last);
  EXPECT_THAT(std::string(records[0].detail), ::testing::HasSubstr("Connect"));
  // The detail may name the kind of failure but must not repeat the probe's address.
  EXPECT_THAT(std::string(records[0].detail), ::testing::Not(::testing::HasSubstr("http://")));
}

// The configuration is examined before anything goes out, so after both logins the probe has seen
// no request. An unreadable configuration keeps its cause: the stored message follows the general
// text after a colon.
TEST_F(RecognitionTest, NoRequestLeavesWithoutAConfiguration) {
  LoginContext c = context();
  c.config = storage::ConfigState::not_configured();
  Result<CheckOutcome> result = login(c);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full_form(), "请先完成首次设置");

  // Starts again from a complete context, so the invalid state is the only thing that differs from
  // a normal login.
  c = context();
  c.config = storage::ConfigState::invalid(
      {storage::ConfigLoadError::Kind::Invalid, AppError::message("配置文件包含多余数据")});
  result = login(c);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full_form(), "无法打开 config.bin：配置文件包含多余数据");
  EXPECT_TRUE(probe_.requests().empty());
}

TEST_F(RecognitionTest, TheProbeIsAPlainGetOnAFreshConnection) {
  // This answer ends the login right after the probe, which keeps the portal and the gateway out
  // of the test.
  probe_.reply_always(FakeReply::response(200, {}, "drcomok!"));
  ASSERT_TRUE(login());
  ASSERT_TRUE(login());
  const auto requests = probe_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request_line, "GET / HTTP/1.1");
  EXPECT_EQ(requests[0].header("User-Agent"), "Dessa Service");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  // HTTP/1.1 keeps connections open by default, so a reused one would make this 1. A probe must
  // open its own, or it might test an old connection instead of the present network.
  EXPECT_EQ(probe_.connections(), 2u);
}

}  // namespace
}  // namespace tarvo::reconnect::testing
