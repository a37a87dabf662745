/*
 * Checks what a whole check concludes when the dormitory gateway's answer is lost or is a refusal,
 * and which probe answers count as online. The tests script the probe and gateway fakes and run
 * run_check with the services from make_check_services. They then compare the texts as well as the
 * number of requests the fakes received, since a second probe request is the trace of a recheck.
 */
#include "app/reconnect/connection/check_services.h"
#include "campus_fixture.h"

#include <gmock/gmock.h>

#include <atomic>

namespace tarvo::reconnect::testing {
namespace {

using fakes::FakeReply;

class CheckServicesTest : public CampusTest {
 protected:
  CheckReport check(const CheckServices& services) {
    CheckInputs inputs{storage::ConfigState::loaded({}),
                       *status_tx_,
                       submitted_,
                       *network_rx_,
                       *network_rx_,
                       0,
                       CheckTrigger::Manual};
    return block_on(run_check(std::move(inputs), services));
  }

  // The probe redirects to the gateway once, then answers `later`.
  void redirect_once(FakeReply later) {
    // The flag is shared because the handler may be copied, and atomic because requests arrive
    // outside the test's thread. exchange(false) returns true for the first request alone.
    auto first = std::make_shared<std::atomic<bool>>(true);
    probe_.set_handler([first, later](const fakes::RecordedRequest&) {
      return first->exchange(false) ? dorm_redirect() : later;
    });
  }
};

TEST_F(CheckServicesTest, TheRecheckWantsExactlyDrcomok) {
  struct Case {
    FakeReply reply;
    bool online;
  };
  // Space around the word is ignored, but its case and the status 200 are not. The long body would
  // match after trimming, so its false comes from the size limit. A closed connection counts as
  // offline and not as a failure of the recheck.
  const Case cases[] = {
      {FakeReply::response(200, {}, "drcomok!\n"), true},
      {FakeReply::response(200, {}, " drcomok! "), true},
      {FakeReply::response(200, {}, "DRCOMOK!"), false},
      {FakeReply::response(204, {}, "drcomok!"), false},
      {FakeReply::response(302, {{"Location", "http://127.0.0.1/"}}, "drcomok!"), false},
      {FakeReply::response(200, {}, std::string(kMaxBodyBytes + 1, ' ') + "drcomok!"), false},
      {FakeReply::close(), false},
  };
  access_ = access();
  for (const Case& c : cases) {
    probe_.reply_always(c.reply);
    EXPECT_EQ(block_on(recheck_probe(*access_)), c.online);
  }
  for (const auto& r : probe_.requests()) EXPECT_EQ(r.request_line, "GET / HTTP/1.1");
}

TEST_F(CheckServicesTest, ALostDormitoryAnswerIsConfirmedByTheRecheck) {
  redirect_once(FakeReply::response(200, {}, "drcomok!"));
  gateway_.reply_always(FakeReply::close());
  CheckReport report = check(make_check_services(access()));
  ASSERT_TRUE(report.result) << report.result.error().full_form();
  EXPECT_EQ(report.result->message(), "复查确认当前在线");
  // One gateway request shows that the login was not sent again; the two probe requests are the
  // redirect and the recheck.
  EXPECT_EQ(gateway_.requests().size(), 1u);
  EXPECT_EQ(probe_.requests().size(), 2u);
}

TEST_F(CheckServicesTest, AnUnconfirmedLoginSaysSo) {
  // A 204 does not prove that the network is up, so after the lost answer the outcome stays
  // unknown. The error then leads with that and keeps the gateway failure as its cause.
  redirect_once(FakeReply::response(204, {}, ""));
  gateway_.reply_always(FakeReply::close());
  CheckReport report = check(make_check_services(access()));
  ASSERT_FALSE(report.result);
  EXPECT_TRUE(report.result.error().has(ContextKind::AuthUnconfirmed));
  const auto chain = report.result.error().chain();
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[0], "无法确认认证结果");
  EXPECT_EQ(chain[1], "无法连接宿舍区认证网关");
}

TEST_F(CheckServicesTest, ARejectedLoginIsReportedWithoutARecheck) {
  // A second probe would be answered with drcomok! and could turn the refusal into a success. The
  // single probe request at the end shows that none was made.
  redirect_once(FakeReply::response(200, {}, "drcomok!"));
  gateway_.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_2.htm-->"));
  CheckReport report = check(make_check_services(access()));
  ASSERT_FALSE(report.result);
  EXPECT_EQ(report.result.error().full_form(), "宿舍区网关拒绝了登录，请核对校园网账号和密码");
  EXPECT_EQ(probe_.requests().size(), 1u);
}

}  // namespace
}  // namespace tarvo::reconnect::testing
