/*
 * Follows a gateway reply from raw text to a decision. unwrap_jsonp strips the callback, the two
 * parse functions turn the JSON into records, and check_portal_status, read_challenge and
 * read_login_result judge those records. Errors are compared by their text, since that is where
 * the stages differ: wrong wrapper, unreadable JSON, or a refusal reported by the gateway itself.
 */
#include "networking/srun/replies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvo::srun {
namespace {

TEST(SrunUnwrap, AcceptsABareObjectOrTheCallbackWrapper) {
  // Space and byte-order marks before the reply are skipped, even several marks. Inside the
  // parentheses nothing is trimmed, so the inner spaces come back. An empty callback passes here
  // and fails only when its content is parsed as JSON.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"a\":1}", "{\"a\":1}"},
      {"\xEF\xBB\xBF  {\"a\":1}\n", "{\"a\":1}"},
      {" \xEF\xBB\xBF\xEF\xBB\xBF {}", "{}"},
      {"callback ( {\"a\":1} ) ;\n", " {\"a\":1} "},
      {"callback({});;", "{}"},
      {"callback()", ""},
  };
  for (const auto& [in, json] : cases) {
    auto out = unwrap_jsonp(in);
    ASSERT_TRUE(out) << in;
    EXPECT_EQ(out.value(), json);
  }
}

TEST(SrunUnwrap, RejectsOtherWrappers) {
  // The name is case-sensitive and must be followed by parentheses. Semicolons at the end may
  // repeat but not with a space between them, and without the wrapper only an object is accepted,
  // not an array.
  for (const char* in : {"jQuery123({})", "cb({})", "Callback({})", "callback({}) ; ;", "callback(",
                         "callback)", "callback", "", "   ", "[1]", "callback{}"}) {
    auto out = unwrap_jsonp(in);
    ASSERT_FALSE(out) << in;
    EXPECT_EQ(out.error().full_form(), "教工区网关未返回预期的 JSONP 回调");
  }
}

TEST(SrunRecords, ReadNamedStringsAndIgnoreOtherMembers) {
  auto r = parse_challenge_response(
      R"(callback({"challenge":"c\u00e9\n","client_ip":"1.2.3.4","error":"ok","res":"ok",)"
      R"("error_msg":"","other":[1,{"error":5}],"n":1.5}))");
  ASSERT_TRUE(r) << r.error().full_form();
  EXPECT_EQ(r->challenge, "c\xC3\xA9\n");
  EXPECT_EQ(r->client_ip, "1.2.3.4");
  EXPECT_EQ(r->status.error, "ok");
  auto p = parse_portal_response(R"({"suc_msg":"login_ok"})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->suc_msg, "login_ok");
  // An absent member reads as an empty string, so later checks cannot tell it from one sent empty.
  EXPECT_EQ(p->status.error, "");
}

TEST(SrunRecords, RejectUnreadableJson) {
  // Unknown members may have any type, but a named one must be a string and appear once. The mark
  // that is skipped before the wrapper is an error inside it.
  const char* cases[] = {
      R"({"error":"ok","res":1})",  // a named member that is not a string
      R"({"error":null})",
      R"({"error":{"x":"y"}})",
      R"({"error":["ok"]})",
      R"({"error":"ok","error":"ok"})",  // a duplicate
      R"({"error":"ok"} {})",            // something after the object
      R"({"error":"ok",})",
      R"({"error":"\ud800"})",                     // an unpaired surrogate
      "callback(\xEF\xBB\xBF{\"error\":\"ok\"})",  // a byte-order mark is no JSON
      "callback()",
      "callback([1])",
      "callback(\"ok\")",
  };
  for (const char* in : cases) {
    auto r = parse_portal_response(in);
    ASSERT_FALSE(r) << in;
    EXPECT_EQ(r.error().short_form(), "无法解析教工区网关响应") << in;
    // The fixed text wraps one cause, which holds the parser's own message.
    EXPECT_EQ(r.error().chain().size(), 2u) << in;
  }
  // The wrapper is fine and 5 is valid JSON, so the failure comes from the record, whose name the
  // cause must mention.
  auto not_object = parse_challenge_response("callback(5)");
  ASSERT_FALSE(not_object);
  EXPECT_NE(not_object.error().full_form().find("struct ChallengeResponse"), std::string::npos);
  auto array = parse_portal_response("callback([])");
  EXPECT_NE(array.error().full_form().find("struct PortalResponse"), std::string::npos);
}

TEST(SrunRecords, HugeAndDeeplyNestedRepliesEndQuickly) {
  const auto started = std::chrono::steady_clock::now();
  // The nesting sits in an ignored member of valid JSON, so it has to be accepted. Skipping it
  // with one nested call per bracket would need 200000 stack frames.
  const std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_TRUE(parse_portal_response(deep));
  // Two million objects are opened and none is closed, so this must fail without exhausting the
  // stack or the time limit.
  const std::string garbage = "callback(" + std::string(2 * 1024 * 1024, '{') + ")";
  EXPECT_FALSE(parse_portal_response(garbage));
  EXPECT_FALSE(parse_portal_response(std::string(2 * 1024 * 1024, 'x')));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

struct StatusCase {
  PortalStatus status;
  std::string error;  // empty: success
};

TEST(SrunStatus, ChecksTheStatusText) {
  // The status fields are error, res and error_msg in that order. A non-empty error decides alone,
  // so "ok" passes even beside a res of login_error; res counts only when error is empty. The
  // comparison is case-sensitive, and error_msg is added in brackets only to a failure that has a
  // status.
  const StatusCase cases[] = {
      {{"ok", "", ""}, ""},
      {{"", "ok", ""}, ""},
      {{"ok", "login_error", "x"}, ""},
      {{"", "", ""}, "教工区网关未返回认证结果"},
      {{"", "", "only a message"}, "教工区网关未返回认证结果"},
      {{"OK", "", ""}, "OK"},
      {{"login_error", "", ""}, "login_error"},
      {{"login_error", "", "E2553: Password is error."},
       "login_error（E2553: Password is error.）"},
      {{"", "sign_error", "bad"}, "sign_error（bad）"},
  };
  for (const auto& c : cases) {
    auto s = check_portal_status(c.status);
    if (c.error.empty()) {
      EXPECT_TRUE(s) << c.status.error << c.status.res;
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().full_form(), c.error);
    }
  }
}

struct ChallengeCase {
  ChallengeResponse response;
  std::string request_ip;
  std::string client_ip;  // empty: the error below
  std::string error;
};

TEST(SrunChallenge, DecidesOnTheChallengeAnswer) {
  const ChallengeCase cases[] = {
      {{"abc", "1.2.3.4", {}}, "", "1.2.3.4", ""},  // no status members: no status test
      {{"abc", "", {"ok", "", ""}}, "10.0.0.1", "10.0.0.1", ""},
      {{"abc", "10.9.9.9", {"ok", "", ""}}, "10.0.0.1", "10.9.9.9", ""},
      {{"abc", "2001:db8::1", {}}, "", "2001:db8::1", ""},
      {{"abc", "", {}}, "", "", "教工区网关未提供有效的客户端 IP"},
      {{"abc", "not-an-ip", {}}, "10.0.0.1", "", "教工区网关未提供有效的客户端 IP"},
      {{"", "1.2.3.4", {}}, "", "", "教工区网关未返回 challenge"},
      {{"abc", "1.2.3.4", {"", "", "msg"}}, "", "1.2.3.4", ""},  // error_msg alone: no test
      {{"abc", "1.2.3.4", {"ip_already_online_error", "", "..."}},
       "",
       "",
       "ip_already_online_error（...）"},
      {{"abc", "1.2.3.4", {"", "fail", ""}}, "", "", "fail"},
  };
  for (const auto& c : cases) {
    auto r = read_challenge(c.response, c.request_ip);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().full_form();
      EXPECT_EQ(r->challenge, c.response.challenge);
      EXPECT_EQ(r->client_ip, c.client_ip);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().full_form(), c.error);
    }
  }
}

struct LoginCase {
  std::string reply;
  // Set means success, with false for a new login and true for an address that was online already.
  std::optional<bool> already_online;  // nullopt: the error below
  std::string error;
};

TEST(SrunLoginResult, DecidesOnTheLoginAnswer) {
  // ip_already_online_error counts as success wherever it stands: in error, res or suc_msg. The
  // same text in a challenge answer is a failure.
  const LoginCase cases[] = {
      {R"(callback({"error":"ok","res":"ok","suc_msg":"login_ok","error_msg":""}))", false, ""},
      {R"({"error":"ok","suc_msg":"ip_already_online_error"})", true, ""},
      {R"({"error":"","res":"ip_already_online_error"})", true, ""},
      {R"({"error":"ip_already_online_error","error_msg":"x"})", true, ""},
      {R"({"error":"ok","other":1})", false, ""},
      {R"(callback({"error":"login_error","error_msg":"E2553: Password is error."}))",
       {},
       "login_error（E2553: Password is error.）"},
      {R"(callback({"error":"login_error","error_msg":""}))", {}, "login_error"},
      {R"(callback({}))", {}, "教工区网关未返回认证结果"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_portal_response(c.reply);
    ASSERT_TRUE(parsed) << c.reply;
    auto r = read_login_result(*parsed);
    // Asks whether a value is present, not what it is; an expected false also belongs to this
    // branch.
    if (c.already_online) {
      ASSERT_TRUE(r) << c.reply;
      EXPECT_EQ(r.value(), *c.already_online) << c.reply;
    } else {
      ASSERT_FALSE(r) << c.reply;
      EXPECT_EQ(r.error().full_form(), c.error);
    }
  }
}

}  // namespace
}  // namespace tarvo::srun
