/*
 * Drives staff logins through a fake HTTPS portal. The probe redirects to an entry page, the login
 * finds an AC ID there, fetches a challenge and sends values derived from it, so a failure at one
 * step must keep the later requests from going out. The fixture provides working answers for the
 * whole path, and tests replace single steps with enter() and route(). Errors are checked as a
 * chain whose first message names the step and whose second names the cause. submitted_ tells
 * whether the login had got as far as its final request.
 */
#include <gmock/gmock.h>

#include <thread>

#include "app/reconnect/connection/check_services.h"
#include "app/reconnect/connection/connect_and_login.h"
#include "campus_fixture.h"
#include "core/timers.h"

namespace tarvo::reconnect::testing {
namespace {

using fakes::FakeReply;
using ::testing::ElementsAre;

// Fixed because the full-login test compares the derived values character by character; another
// challenge would change them.
constexpr const char* kChallenge =
    "8f2d0b6e1c3a5f7d9e4b2a1c0d3e5f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e";

// Sends the body as it stands with status 200. The callback wrapper is up to the caller, which
// lets the same helper serve bare JSON and HTML pages.
FakeReply jsonp(const std::string& body) { return FakeReply::response(200, {}, body); }

FakeReply redirect(const std::string& location) {
  return FakeReply::response(302, {{"Location", location}}, "");
}

// The client address differs from the user addresses that tests put into entry links, so a request
// shows which of the two was used.
std::string good_challenge() {
  return "callback({\"challenge\":\"" + std::string(kChallenge) +
         "\",\"client_ip\":\"10.20.30.40\",\"error\":\"ok\",\"res\":\"ok\"})";
}

class StaffLoginTest : public CampusTest {
 protected:
  // The entry page has no route and gets a 404. That is no obstacle, because its address already
  // carries an AC ID.
  StaffLoginTest() {
    enter("https://portal.test/srun_portal_pc?ac_id=1");
    route(
        {{"/cgi-bin/get_challenge", jsonp(good_challenge())},
         {"/cgi-bin/srun_portal", jsonp("callback({\"error\":\"ok\",\"suc_msg\":\"login_ok\"})")}});
  }

  // The probe is sent to the portal at `entry`.
  void enter(const std::string& entry) { probe_.reply_always(redirect(entry)); }

  // The first route whose prefix the request target has answers; others get 404.
  void route(std::vector<std::pair<std::string, FakeReply>> routes) {
    // The handler owns its routes, so they outlive the call, and setting it replaces the earlier
    // ones entirely: a test that changes one step has to list the others again. The order matters
    // where one prefix begins another.
    portal_.set_handler([routes = std::move(routes)](const fakes::RecordedRequest& r) {
      for (const auto& [prefix, reply] : routes)
        if (r.target.starts_with(prefix)) return reply;
      return FakeReply::response(404, {}, "");
    });
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : portal_.requests()) out.push_back(r.target);
    return out;
  }
};

TEST_F(StaffLoginTest, AFullLoginSendsTheDerivedValues) {
  Result<CheckOutcome> result = login();
  ASSERT_TRUE(result) << result.error().full_form();
  EXPECT_EQ(result->message(), "教工区认证成功");
  EXPECT_TRUE(submitted_->load());
  // The challenge request has an empty ip because the entry link names no user address, while the
  // login request carries the client address from the challenge answer. %7B and %7D are braces, so
  // the password goes out as {MD5} followed by a digest, not in plain form.
  EXPECT_THAT(
      targets(),
      ElementsAre(
          "/srun_portal_pc?ac_id=1", "/cgi-bin/get_challenge?username=20230001&ip=",
          "/cgi-bin/srun_portal?action=login&username=20230001&password=%7BMD5%7Dc5baeacdd5f692aeb"
          "0229d8e5772f1cf&ac_id=1&ip=10.20.30.40&chksum=2aa78f022907e5543809450cedf760228b998c75"
          "&info=%7BSRBX1%7DtjTZRtAfoI9hLuzeL3vbICBoikqZPPZ4xsDGnyeXsVlRSDeemz0eHSzi9n5F4fvU3vgx8"
          "vYwUJYIza%2FH5d%2F2aTG5azWDHgCWnR0kREER3yS1dasWUWv4ZEkO7FArJpoMnx6nwznxkEZ%3D&n=200&"
          "type=1&os=Windows&name=Windows&double_stack=0"));
  for (const auto& r : portal_.requests()) {
    EXPECT_EQ(r.header("Host"), "portal.test");
    EXPECT_EQ(r.header("User-Agent"), "Dessa Service");
  }
  // The account was being read: the overview showed Connecting, the checking flag kept.
  EXPECT_EQ(status_rx_->borrow(), (ConnectionStatus{true, ConnectionState::Connecting}));
}

TEST_F(StaffLoginTest, ThePortalsClientAddressIsTheOneUsed) {
  enter("https://portal.test/srun_portal_pc?ac_id=1&user_ip=10.9.9.9");
  ASSERT_TRUE(login());
  const auto t = targets();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], "/cgi-bin/get_challenge?username=20230001&ip=10.9.9.9");
  EXPECT_THAT(t[2], ::testing::HasSubstr("&ip=10.20.30.40&"));
}

// A space turns into +, & into %26 and 账 into its three UTF-8 bytes. The challenge and the login
// must encode the account alike.
TEST_F(StaffLoginTest, AnAccountIsSentPercentEncoded) {
  backend_.store("a b&账", "pw");
  ASSERT_TRUE(login());
  const auto t = targets();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], "/cgi-bin/get_challenge?username=a+b%26%E8%B4%A6&ip=");
  EXPECT_THAT(t[2], ::testing::HasSubstr("&username=a+b%26%E8%B4%A6&"));
}

// A key found on the page outranks the AC ID in the address, which is the fallback when the page
// has none or is a 404. An index page such as /index_3.html supplies 3 and leads to a second page,
// with ssid and user_ip carried over and foo dropped. The ID is kept as text, so 0042 keeps its
// zeros. Up to three redirects are followed, and they must stay on https, the same host and port
// 443, written out or not.
TEST_F(StaffLoginTest, DiscoveryFollowsThePortal) {
  const std::string kEntry = "https://portal.test/srun_portal_pc";
  struct Case {
    const char* name;
    std::string entry;
    std::vector<std::pair<std::string, FakeReply>> pages;
    // The discovery requests, then the AC ID sent with the login; or the discovery's error.
    std::vector<std::string> requests;
    // Serves two purposes: digits alone are the AC ID of a successful login, anything else is the
    // expected error message.
    std::string ac_id_or_error;
  };
  const Case cases[] = {
      {"404 on an address with an AC ID",
       "https://portal.test/srun_portal_pc?ac_id=12",
       {},
       {"/srun_portal_pc?ac_id=12"},
       "12"},
      {"index page with an acid key on the next page",
       "https://portal.test/index_3.html?ssid=x&foo=1&user_ip=10.0.0.5",
       {{"/index_3.html?ssid=x&foo=1&user_ip=10.0.0.5", jsonp("<html>no key</html>")},
        {"/srun_portal_pc?ac_id=3&theme=proyx&ssid=x&user_ip=10.0.0.5",
         jsonp("var CONFIG = {acid: 7, theme: 'x'}")}},
       {"/index_3.html?ssid=x&foo=1&user_ip=10.0.0.5",
        "/srun_portal_pc?ac_id=3&theme=proyx&ssid=x&user_ip=10.0.0.5"},
       "7"},
      {"index page and a page without the key",
       "https://portal.test/index_3.html",
       {{"/index_3.html", jsonp("")}, {"/srun_portal_pc?ac_id=3&theme=proyx", jsonp("nothing")}},
       {"/index_3.html", "/srun_portal_pc?ac_id=3&theme=proyx"},
       "3"},
      {"leading zeros on the page",
       kEntry,
       {{"/srun_portal_pc", jsonp("{\"acid\":\"0042\"}")}},
       {"/srun_portal_pc"},
       "0042"},
      {"three redirects and a page",
       kEntry,
       {{"/srun_portal_pc", redirect("/b")},
        {"/b", redirect("https://portal.test:443/c")},
        {"/c", redirect("/srun_portal_pc?ac_id=9")},
        {"/srun_portal_pc?ac_id=9", jsonp("no key")}},
       {"/srun_portal_pc", "/b", "/c", "/srun_portal_pc?ac_id=9"},
       "9"},
      {"four redirects",
       kEntry,
       {{"/srun_portal_pc", redirect("/b")},
        {"/b", redirect("/c")},
        {"/c", redirect("/d")},
        {"/d", redirect("/e")}},
       {"/srun_portal_pc", "/b", "/c", "/d"},
       "教工区门户重定向次数过多"},
      {"redirect to plain http",
       kEntry,
       {{"/srun_portal_pc", redirect("http://portal.test/b")}},
       {"/srun_portal_pc"},
       "教工区门户重定向到了其他站点"},
      {"redirect to another host",
       kEntry,
       {{"/srun_portal_pc", redirect("https://other.test/b")}},
       {"/srun_portal_pc"},
       "教工区门户重定向到了其他站点"},
      {"redirect to another port",
       kEntry,
       {{"/srun_portal_pc", redirect("https://portal.test:8443/b")}},
       {"/srun_portal_pc"},
       "教工区门户重定向到了其他站点"},
      {"redirect without Location",
       kEntry,
       {{"/srun_portal_pc", FakeReply::response(302, {}, "")}},
       {"/srun_portal_pc"},
       "门户重定向缺少地址"},
      {"404 without any AC ID",
       kEntry,
       {},
       {"/srun_portal_pc"},
       "教工区网关返回 HTTP 404 Not Found"},
      {"page without any AC ID",
       kEntry,
       {{"/srun_portal_pc", jsonp("acid=5 xacid:5")}},
       {"/srun_portal_pc"},
       "门户页面和跳转地址均未提供 AC ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    submitted_->store(false);
    // A portal of its own for each row, so the recorded requests need no separating.
    fakes::FakeHttpServer portal(tls_options(ca_.issue({kPortalHost})));
    portal.set_handler([pages = c.pages](const fakes::RecordedRequest& r) {
      if (r.target.starts_with("/cgi-bin/get_challenge?")) return jsonp(good_challenge());
      // Answers without a callback, which the login accepts as plain JSON.
      if (r.target.starts_with("/cgi-bin/srun_portal?")) return jsonp("{\"error\":\"ok\"}");
      // Compared whole, not by prefix: /srun_portal_pc also begins /srun_portal_pc?ac_id=9, and in
      // the redirect row the two must answer differently.
      for (const auto& [target, reply] : pages)
        if (r.target == target) return reply;
      return FakeReply::response(404, {}, "");
    });
    CampusEndpoints e = endpoints();
    e.connect_to[1] = "portal.test:443:127.0.0.1:" + std::to_string(portal.port());
    access_ = access();
    access_->endpoints = e;
    access_->clients = std::make_shared<SharedHttpClients>(runtime_->executor(), e);
    enter(c.entry);

    Result<CheckOutcome> result = login();

    std::vector<std::string> sent;
    for (const auto& r : portal.requests()) sent.push_back(r.target);
    // True when no character other than a digit is found: "7" counts as success, an error sentence
    // does not.
    const bool succeeded = c.ac_id_or_error.find_first_not_of("0123456789") == std::string::npos;
    if (succeeded) {
      ASSERT_TRUE(result) << result.error().full_form();
      // The two extra requests are the challenge and the login, which follow discovery.
      ASSERT_EQ(sent.size(), c.requests.size() + 2);
      EXPECT_THAT(sent.back(), ::testing::HasSubstr("&ac_id=" + c.ac_id_or_error + "&"));
      // Cuts those two off, so that the final comparison sees just the discovery requests
      // whichever way the row ended.
      sent.resize(c.requests.size());
    } else {
      ASSERT_FALSE(result);
      EXPECT_THAT(result.error().chain(),
                  ElementsAre("无法取得教工区认证 AC ID", c.ac_id_or_error));
      EXPECT_FALSE(submitted_->load());
    }
    EXPECT_EQ(sent, c.requests);
  }
}

// Shared by the challenge and the login table. The success text has a default because most rows
// that succeed expect the same one.
struct ReplyCase {
  const char* name;
  FakeReply reply;
  // The message under the step's context; empty: the step succeeds.
  std::string error;
  std::string success = "教工区认证成功";
};

TEST_F(StaffLoginTest, EveryChallengeAnswerIsRead) {
  const std::string big(kMaxBodyBytes + 1, ' ');
  const ReplyCase cases[] = {
      {"no status members", jsonp("{\"challenge\":\"c1\",\"client_ip\":\"10.0.0.1\"}"), ""},
      {"BOM and spaces", jsonp("\xEF\xBB\xBF  {\"challenge\":\"c1\",\"client_ip\":\"10.0.0.1\"}"),
       ""},
      {"callback with spaces",
       jsonp("callback ( {\"challenge\":\"c1\",\"client_ip\":\"::1\"} ) ;\n"), ""},
      {"another callback name", jsonp("jQuery123({\"challenge\":\"c1\"})"),
       "教工区网关未返回预期的 JSONP 回调"},
      {"empty callback", jsonp("callback()"), "无法解析教工区网关响应"},
      {"unclosed callback", jsonp("callback({\"challenge\":\"c1\",,,"),
       "教工区网关未返回预期的 JSONP 回调"},
      {"garbage JSON", jsonp("callback({\"challenge\":\"c1\",,,})"), "无法解析教工区网关响应"},
      {"BOM inside the callback",
       jsonp("callback(\xEF\xBB\xBF{\"challenge\":\"c1\",\"client_ip\":\"10.0.0.1\"})"),
       "无法解析教工区网关响应"},
      {"empty challenge", jsonp("{\"challenge\":\"\",\"client_ip\":\"10.0.0.1\",\"error\":\"ok\"}"),
       "教工区网关未返回 challenge"},
      {"no client address anywhere", jsonp("{\"challenge\":\"c1\",\"error\":\"ok\"}"),
       "教工区网关未提供有效的客户端 IP"},
      {"client address not an address", jsonp("{\"challenge\":\"c1\",\"client_ip\":\"010.0.0.1\"}"),
       "教工区网关未提供有效的客户端 IP"},
      {"status code with a message",
       jsonp("{\"challenge\":\"c1\",\"error\":\"fail\",\"error_msg\":\"bad\"}"), "fail（bad）"},
      {"number member",
       jsonp("{\"challenge\":\"c1\",\"client_ip\":\"10.0.0.1\",\"error\":\"ok\",\"res\":5}"),
       "无法解析教工区网关响应"},
      {"duplicate member",
       jsonp("{\"challenge\":\"c1\",\"challenge\":\"c2\",\"client_ip\":\"10.0.0.1\"}"),
       "无法解析教工区网关响应"},
      {"text after the object", jsonp("{\"challenge\":\"c1\",\"client_ip\":\"10.0.0.1\"} x"),
       "无法解析教工区网关响应"},
      {"redirect", redirect("https://portal.test/"), "教工区网关返回 HTTP 302 Found"},
      {"bad gateway", FakeReply::response(502, {}, good_challenge()),
       "教工区网关返回 HTTP 502 Bad Gateway"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    submitted_->store(false);
    // The login step is set to succeed, so any failure in this loop comes from the challenge.
    route({{"/cgi-bin/get_challenge", c.reply},
           {"/cgi-bin/srun_portal", jsonp("{\"error\":\"ok\"}")}});
    Result<CheckOutcome> result = login();
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().full_form();
      EXPECT_EQ(result->message(), c.success);
      continue;
    }
    ASSERT_FALSE(result);
    // At least two links are needed for the index below; more are allowed, since a cause may have
    // causes of its own.
    ASSERT_GE(result.error().chain().size(), 2u);
    EXPECT_EQ(result.error().chain()[0], "无法取得教工区认证挑战");
    EXPECT_EQ(result.error().chain()[1], c.error);
    // The failure came before the login request, so nothing may be marked as submitted.
    EXPECT_FALSE(submitted_->load());
  }

  // One byte over the cap, kept out of the table because only the step's own message is compared
  // for it.
  route({{"/cgi-bin/get_challenge", jsonp(big)}});
  submitted_->store(false);
  Result<CheckOutcome> result = login();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().short_form(), "无法取得教工区认证挑战");
  EXPECT_FALSE(submitted_->load());
}

// Being online already counts as success with its own message, whether the code arrives in
// suc_msg, res or error. A number in an unknown member such as ecode is ignored, but in res it
// makes the answer unreadable. An object without any status is not taken for success.
TEST_F(StaffLoginTest, EveryLoginAnswerIsRead) {
  const ReplyCase cases[] = {
      {"ok", jsonp("callback({\"error\":\"ok\"})"), ""},
      {"ok with an unknown number", jsonp("{\"error\":\"ok\",\"ecode\":5}"), ""},
      {"already online as suc_msg",
       jsonp("{\"error\":\"ok\",\"suc_msg\":\"ip_already_online_error\"}"), "", "教工区已在线"},
      {"already online as res", jsonp("{\"error\":\"\",\"res\":\"ip_already_online_error\"}"), "",
       "教工区已在线"},
      {"already online as error", jsonp("{\"error\":\"ip_already_online_error\"}"), "",
       "教工区已在线"},
      {"code with a sentence",
       jsonp("{\"error\":\"login_error\",\"error_msg\":\"Password is error.\"}"),
       "login_error（Password is error.）"},
      {"code alone", jsonp("{\"error\":\"login_error\",\"error_msg\":\"\"}"), "login_error"},
      {"no status at all", jsonp("{}"), "教工区网关未返回认证结果"},
      {"number res", jsonp("{\"error\":\"ok\",\"res\":5}"), "无法解析教工区网关响应"},
      {"not an object", jsonp("callback([1,2])"), "无法解析教工区网关响应"},
      {"html", jsonp("<html>portal</html>"), "教工区网关未返回预期的 JSONP 回调"},
      {"redirect", redirect("https://portal.test/"), "教工区网关返回 HTTP 302 Found"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    route({{"/cgi-bin/get_challenge", jsonp(good_challenge())}, {"/cgi-bin/srun_portal", c.reply}});
    submitted_->store(false);
    Result<CheckOutcome> result = login();
    // Set in every row, success or failure, because the request has gone out by the time its
    // answer is judged.
    EXPECT_TRUE(submitted_->load());
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().full_form();
      EXPECT_EQ(result->message(), c.success);
      continue;
    }
    ASSERT_FALSE(result);
    ASSERT_GE(result.error().chain().size(), 2u);
    EXPECT_EQ(result.error().chain()[0], "教工区登录请求出错");
    EXPECT_EQ(result.error().chain()[1], c.error);
    // An answer did arrive in all these rows, even where it could not be understood, so there is
    // nothing left to confirm.
    EXPECT_FALSE(answer_may_be_lost(result.error()));
  }
}

// The connection closes after the login request was received, so the portal may have accepted it.
// This is the counterpart to the table above: the same first message, but the answer counts as
// possibly lost.
TEST_F(StaffLoginTest, ALostLoginAnswerMayBeConfirmed) {
  route({{"/cgi-bin/get_challenge", jsonp(good_challenge())},
         {"/cgi-bin/srun_portal", FakeReply::close()}});
  Result<CheckOutcome> result = login();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().short_form(), "教工区登录请求出错");
  EXPECT_TRUE(submitted_->load());
  EXPECT_TRUE(answer_may_be_lost(result.error()));
}

TEST_F(StaffLoginTest, AnEndlessTrickleIsCutOffWithoutSendingMore) {
  // Announces far more than it sends, so the body stays incomplete. 500 chunks at 20 ms apart last
  // about 10 s, well beyond the 800 ms allowed below, and the steady flow of bytes keeps the
  // connection from looking idle.
  FakeReply trickle = FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\ncallback(");
  trickle.trickle_chunk = " ";
  trickle.trickle_interval = std::chrono::milliseconds(20);
  trickle.trickle_count = 500;
  route({{"/cgi-bin/get_challenge", trickle}});
  // connect_and_login() is called directly here, so access_ has to be filled first.
  if (!access_) access_ = access();
  std::optional<Result<CheckOutcome>> attempt = block_on(
      with_timeout(connect_and_login(context(), *access_), std::chrono::milliseconds(800)));
  // An empty optional means that the time limit ended the attempt before it had any result.
  EXPECT_FALSE(attempt.has_value());
  // Gives a login that was still running after the limit time to send its next request, which
  // would then show in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The entry page and the challenge, with no login request after them.
  EXPECT_EQ(portal_.requests().size(), 2u);
  EXPECT_FALSE(submitted_->load());
}

}  // namespace
}  // namespace tarvo::reconnect::testing
