/*
 * Makes logins fail in several ways and searches the resulting error texts and log records for the
 * password and the values derived from it. secrets() works out what to look for, both raw and
 * form-encoded, and expect_nothing_secret() runs the search after each attempt. The two tests
 * whose logins get as far as sending the password also find an encoded secret in a captured
 * request, which shows that the search used the right strings.
 */
#include <gmock/gmock.h>

#include "campus_fixture.h"
#include "networking/form_urlencoded.h"
#include "networking/srun/login_fields.h"

namespace tarvo::reconnect::testing {
namespace {

using fakes::FakeReply;

// Fixed so that the derived values can be worked out beforehand: the fake portal hands out the
// same challenge that secrets() uses.
constexpr const char* kChallenge = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

class SecrecyTest : public CampusTest {
 protected:
  SecrecyTest() {
    // The space, the & and the non-ASCII character make the raw and the encoded form differ, so a
    // leak of either is told apart from the other and both searches have a purpose.
    password_ = "Secret pw&9秘";
    backend_.store(account_, password_);
  }

  // The password and every value the logins derive from it, as texts and as sent.
  std::vector<std::string> secrets() const {
    // The order is relied on by index. Positions 0 to 4 hold the password, hmd5, password_value,
    // info and chksum, and 5 to 9 hold the same five encoded. Hence [5] is the encoded password
    // and [6] the encoded hmd5; a new value added in the middle would shift both.
    std::vector<std::string> out = {password_};
    // The address and the AC ID must equal the client_ip and ac_id that the staff test serves, or
    // the values searched for would not be those the login sends.
    auto values = srun::derive_login_values(kChallenge, account_, password_, "10.0.0.7", "3");
    EXPECT_TRUE(values);
    for (const SecretString* v :
         {&values->hmd5, &values->password_value, &values->info, &values->chksum})
      out.emplace_back(v->view());
    // Collected apart and appended afterwards, because growing out while looping over it would
    // invalidate the loop's iterators.
    std::vector<std::string> encoded;
    for (const auto& s : out) {
      std::string e;
      form_urlencoded::append_component(e, s);
      encoded.push_back(std::move(e));
    }
    out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
  }

  // A failed login is searched in its short-lived error as well as the log; a successful one has
  // no error, so its log alone is read. Taking the records leaves none behind for the next round.
  void expect_nothing_secret(const Result<CheckOutcome>& result) {
    std::vector<std::string> texts;
    if (!result) {
      texts.push_back(result.error().full_form());
      texts.push_back(result.error().diagnostic());
    }
    for (const auto& r : take_log_records()) {
      texts.emplace_back(r.message);
      texts.emplace_back(r.detail);
    }
    // An empty secret is found in any text, so a derivation that yielded nothing would make this
    // fail instead of passing unnoticed.
    for (const auto& text : texts)
      for (const auto& secret : secrets())
        EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(secret)));
  }
};

TEST_F(SecrecyTest, NoDormitoryFailureShowsThePassword) {
  probe_.reply_always(dorm_redirect());
  // Four ways to fail: no answer, an error status, a refused account and a body one byte over the
  // cap.
  const FakeReply replies[] = {
      FakeReply::close(),
      FakeReply::response(500, {}, ""),
      FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_2.htm-->"),
      FakeReply::response(200, {}, std::string(kMaxBodyBytes + 1, 'x')),
  };
  for (const FakeReply& reply : replies) {
    gateway_.reply_always(reply);
    Result<CheckOutcome> result = login();
    EXPECT_FALSE(result);
    expect_nothing_secret(result);
  }
  // The password did reach the gateway, so the check above looked for the right bytes.
  ASSERT_FALSE(gateway_.requests().empty());
  EXPECT_THAT(gateway_.requests()[0].body, ::testing::HasSubstr(secrets()[5]));
}

TEST_F(SecrecyTest, NoStaffFailureShowsThePasswordOrItsDerivations) {
  probe_.reply_always(
      FakeReply::response(302, {{"Location", "https://portal.test/srun_portal_pc?ac_id=3"}}, ""));
  const std::string challenge = std::string("{\"challenge\":\"") + kChallenge +
                                "\",\"client_ip\":\"10.0.0.7\",\"error\":\"ok\"}";
  const FakeReply replies[] = {
      FakeReply::close(),
      FakeReply::response(502, {}, ""),
      FakeReply::response(200, {}, "callback({\"error\":\"login_error\"}"),
      FakeReply::response(200, {}, std::string(kMaxBodyBytes + 1, 'x')),
  };
  // The handler refers to this round's reply and is replaced on the next round. The entry page
  // falls through to the 404, and the login goes on with the AC ID from its address.
  for (const FakeReply& reply : replies) {
    portal_.set_handler([&](const fakes::RecordedRequest& r) {
      if (r.target.starts_with("/cgi-bin/get_challenge"))
        return FakeReply::response(200, {}, challenge);
      if (r.target.starts_with("/cgi-bin/srun_portal")) return reply;
      return FakeReply::response(404, {}, "");
    });
    Result<CheckOutcome> result = login();
    EXPECT_FALSE(result);
    expect_nothing_secret(result);
  }
  const auto requests = portal_.requests();
  // Four rounds of three requests: the entry page, the challenge and the login. Index 2 is
  // therefore the first login request.
  ASSERT_EQ(requests.size(), 12u);
  EXPECT_THAT(requests[2].target, ::testing::HasSubstr(secrets()[6]));  // the encoded hmd5 value
}

// The login stops before the gateway is contacted, so the password cannot be looked up in a
// request here; the empty request list confirms that it was not sent.
TEST_F(SecrecyTest, AFailedEnvironmentCheckShowsNoPassword) {
  probe_.reply_always(dorm_redirect());
  portal_.reply_always(FakeReply::close());
  Result<CheckOutcome> result = login(enhanced());
  EXPECT_FALSE(result);
  expect_nothing_secret(result);
  EXPECT_TRUE(gateway_.requests().empty());
}

}  // namespace
}  // namespace tarvo::reconnect::testing
