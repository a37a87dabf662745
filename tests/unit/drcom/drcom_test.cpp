/*
 * Checks the gateway login as plain functions on strings, with no network. The request side builds
 * the form body, the address and the time header, compared as whole strings so that field order
 * and escaping count. The reply side turns the answer page into success or an error. The redirect
 * side recognises the gateway's 302, extracts the addresses or gives an optional log entry, and
 * compares the user address with the local one.
 */
#include "networking/drcom/login_reply.h"
#include "networking/drcom/login_request.h"
#include "networking/drcom/redirect.h"

#include <gtest/gtest.h>

namespace tarvo::drcom {
namespace {

TEST(DrcomRequest, BodyCarriesThePrefixedAccountInOrder) {
  // Each pair of device and mode has its own marker between two commas, which are escaped as %2C:
  // 0, b, 1 and a.
  const std::tuple<DeviceType, DormAuthMode, std::string> cases[] = {
      {DeviceType::NonPhone, DormAuthMode::Standard, "%2C0%2C"},
      {DeviceType::NonPhone, DormAuthMode::Seamless, "%2Cb%2C"},
      {DeviceType::Phone, DormAuthMode::Standard, "%2C1%2C"},
      {DeviceType::Phone, DormAuthMode::Seamless, "%2Ca%2C"},
  };
  for (const auto& [device, mode, prefix] : cases) {
    EXPECT_EQ(
        login_body("abc", "p w&=", device, mode).view(),
        "DDDDD=" + prefix + "abc&upass=p+w%26%3D&0MKKey=0123456789&ver=1.3.5.201712141.P.W.A");
  }
}

TEST(DrcomRequest, AddressHasTheSixPairsInOrder) {
  // The middle value is empty, yet its wlanacname= pair must stay in the address.
  EXPECT_EQ(login_url("10.0.0.1", {"10.1.2.3", "", "10.0.0.254"}),
            "http://10.0.0.1:801/eportal/?c=ACSetting&a=Login&jsVersion=3.0&wlanuserip=10.1.2.3&"
            "wlanacname=&wlanacip=10.0.0.254");
}

TEST(DrcomRequest, TimeIsWholeSecondsSinceTheEpoch) {
  using namespace std::chrono;
  // The 999 ms are cut off rather than rounded up. The epoch itself still gives 0, and one second
  // earlier is an error.
  EXPECT_EQ(
      time_header_value(system_clock::time_point(seconds(1767225600) + milliseconds(999))).value(),
      "1767225600");
  EXPECT_EQ(time_header_value(system_clock::time_point()).value(), "0");
  auto before = time_header_value(system_clock::time_point(-seconds(1)));
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().short_form(), "系统时间早于 Unix 纪元");
}

TEST(DrcomReply, DecidesOnTheAnswerPage) {
  // An empty second string means success. The number in the marker must match as a whole: 3
  // succeeds even beside text saying the login failed, 2 is a rejection, 13 and 03 are unknown.
  // Without a marker, the sentence must fill the whole page or the whole body, ignoring case and
  // extra white space.
  const std::pair<std::string, std::string> cases[] = {
      {"<html><!--Dr.COMWebLoginID_3.htm-->登录失败</html>", ""},
      {"<!-- Dr.COMWebLoginID_2.htm -->", kLoginRejected},
      {"<!--Dr.COMWebLoginID_13.htm--> Login succeed.", kLoginUnrecognised},
      {"<!--Dr.COMWebLoginID_03.htm-->", kLoginUnrecognised},
      {"  LOGIN SUCCEED. \n", ""},
      {"<html><body>Login succeed.</body></html>\n", ""},
      {"<html><BODY class=x>\n Login \t succeed. </body >", ""},
      {"<html><body>Login succeed.</body></html>x", kLoginUnrecognised},
      {"<body>Login succeeded.</body>", kLoginUnrecognised},
      {"", kLoginUnrecognised},
  };
  for (const auto& [page, error] : cases) {
    auto r = read_login_reply(page);
    if (error.empty()) {
      EXPECT_TRUE(r) << page;
    } else {
      // Stops here on an unexpected success, since there is then no error to read.
      ASSERT_FALSE(r) << page;
      EXPECT_EQ(r.error().full_form(), error) << page;
    }
  }
}

// The outer Result stands for a header that could not be read, the inner optional for one that was
// absent; this builds one that is present.
Result<std::optional<std::string>> header(std::string value) {
  return std::optional<std::string>(std::move(value));
}

TEST(DrcomRedirect, RecognisesTheGatewayAnswer) {
  EXPECT_TRUE(is_gateway_redirect(302, "NetEngine Server 1.0"));
  EXPECT_FALSE(is_gateway_redirect(301, "NetEngine Server 1.0"));
  EXPECT_FALSE(is_gateway_redirect(307, "NetEngine Server 1.0"));
  // The server name is compared exactly, so a trailing space is enough to fail.
  EXPECT_FALSE(is_gateway_redirect(302, "NetEngine Server 1.0 "));
  EXPECT_FALSE(is_gateway_redirect(302, std::nullopt));
}

TEST(DrcomRedirect, ReadsTheRedirectValues) {
  auto r = read_gateway_redirect(
      header("http://10.0.0.1:9999/a79.htm?wlanuserip=10.1.2.3&wlanacname=NAS+01&"
             "wlanacip=10.0.0.254&wlanuserip=10.1.2.4"),
      "10.0.0.1");
  ASSERT_TRUE(std::holds_alternative<DormRedirect>(r));
  const auto& d = std::get<DormRedirect>(r);
  // wlanuserip occurs twice in the address, and the last one counts.
  EXPECT_EQ(d.wlanuserip, "10.1.2.4");
  EXPECT_EQ(d.wlanacname, "NAS 01");
  EXPECT_EQ(d.wlanacip, "10.0.0.254");
  auto no_name =
      read_gateway_redirect(header("http://10.0.0.1/a79.htm?wlanuserip=1&wlanacip=2"), "10.0.0.1");
  ASSERT_TRUE(std::holds_alternative<DormRedirect>(no_name));
  EXPECT_EQ(std::get<DormRedirect>(no_name).wlanacname, "");
}

TEST(DrcomRedirect, FallsThroughWithTheLogLine) {
  // No message means the address is simply some other page, by scheme, host or path, and nothing
  // is logged. The other rows are worth a log line; an empty wlanacip counts as missing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://10.0.0.1/a79.htm?wlanuserip=1&wlanacip=2", std::nullopt},
      {"http://10.0.0.2/a79.htm?wlanuserip=1&wlanacip=2", std::nullopt},
      {"http://10.0.0.1/a79.html?wlanuserip=1&wlanacip=2", std::nullopt},
      {"/a79.htm?wlanuserip=1&wlanacip=2", "无法解析宿舍区重定向地址"},
      {"http://10.0.0.1/a79.htm?wlanacip=2", "宿舍区重定向地址缺少 wlanuserip 参数"},
      {"http://10.0.0.1/a79.htm?wlanuserip=1&wlanacip=", "宿舍区重定向地址缺少 wlanacip 参数"},
  };
  for (const auto& [location, message] : cases) {
    auto r = read_gateway_redirect(header(location), "10.0.0.1");
    ASSERT_TRUE(std::holds_alternative<std::optional<RedirectLog>>(r)) << location;
    const auto& log = std::get<std::optional<RedirectLog>>(r);
    EXPECT_EQ(log.has_value(), message.has_value()) << location;
    if (log && message) {
      EXPECT_EQ(log->message, *message);
    }
  }
  auto missing = read_gateway_redirect(std::optional<std::string>(), "10.0.0.1");
  EXPECT_STREQ(std::get<std::optional<RedirectLog>>(missing)->message,
               "宿舍区重定向响应缺少 Location 标头");
  auto not_text = read_gateway_redirect(AppError::message("not text"), "10.0.0.1");
  EXPECT_STREQ(std::get<std::optional<RedirectLog>>(not_text)->message,
               "宿舍区重定向的 Location 标头无效");
}

TEST(DrcomRedirect, ComparesTheUserAddressWithTheLocalOne) {
  const auto local = asio::ip::make_address("10.1.2.3");
  EXPECT_FALSE(check_redirect_user_ip(local, "10.1.2.3"));
  // Leading zeros are not accepted as another spelling of the same address.
  auto zeros = check_redirect_user_ip(local, "010.1.2.3");
  ASSERT_TRUE(zeros);
  EXPECT_STREQ(zeros->message, "重定向中的用户地址与本机地址不符");
  auto other = check_redirect_user_ip(local, "10.1.2.4");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->detail, "本机 IP：10.1.2.3\n重定向 IP：10.1.2.4");
}

}  // namespace
}  // namespace tarvo::drcom
