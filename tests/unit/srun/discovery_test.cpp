/*
 * Checks how an ac_id is found, first through the pure helpers that judge addresses and scan page
 * text, then through AcIdDiscovery, which makes no request here: each test hands it redirects and
 * page bodies as if they had arrived. A step has three outcomes: an error, an empty value meaning
 * that current() must be fetched next, or the ac_id as text. The discovery object carries its
 * address, request count and last seen address id from step to step, so the order of calls within
 * a test matters.
 */
#include "networking/srun/discovery.h"
#include "networking/srun/portal_address.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvo::srun {
namespace {

constexpr const char* kHost = "portal.test";

// The check is non-fatal and the value is taken straight after it, so each literal passed in must
// parse.
Url url(std::string_view text) {
  auto u = Url::parse(text);
  EXPECT_TRUE(u) << text;
  return std::move(u).value();
}

TEST(SrunAddress, RecognisesOnlyThePortal) {
  // Host case and an explicit 443 make no difference, since URL parsing lowercases the host and
  // 443 is the https default. Path, query and fragment are free.
  for (const char* good : {"https://portal.test/", "https://PORTAL.test:443/x?y#z",
                           "https://portal.test/srun_portal_pc?ac_id=1"}) {
    EXPECT_TRUE(is_staff_portal_url(url(good), kHost)) << good;
  }
  // One departure each: plain http, another host, another port, a user name, a password without a
  // user name, and a host that merely starts with the portal's name.
  for (const char* bad :
       {"http://portal.test/", "https://other.test/", "https://portal.test:8443/",
        "https://user@portal.test/", "https://:pw@portal.test/", "https://portal.test.evil/"}) {
    EXPECT_FALSE(is_staff_portal_url(url(bad), kHost)) << bad;
  }
}

TEST(SrunAddress, ReadsTheAcIdAnAddressCarries) {
  // The first ac_id decides even when it is unreadable, so abc followed by 5 gives nothing. Values
  // are percent-decoded before parsing: %2B7 becomes +7, which reads as 7. The path must match
  // exactly, so a trailing slash after srun_portal_pc already yields nothing.
  const std::pair<std::string, std::optional<std::uint16_t>> cases[] = {
      {"https://portal.test/srun_portal_pc?ac_id=12", 12},
      {"https://portal.test/srun_portal_pc?x=1&&ac_id=%2B7", 7},
      {"https://portal.test/srun_portal_pc?ac_id=abc&ac_id=5", std::nullopt},
      {"https://portal.test/srun_portal_pc?ac_id=70000", std::nullopt},
      {"https://portal.test/srun_portal_pc?ac_id=-1", std::nullopt},
      {"https://portal.test/srun_portal_pc?ac_id", std::nullopt},
      {"https://portal.test/srun_portal_pc", std::nullopt},
      {"https://portal.test/srun_portal_pc/?ac_id=1", std::nullopt},
      {"https://portal.test/index_3.html", 3},
      {"https://portal.test/index_65535.html", 65535},
      {"https://portal.test/index_+4.html", 4},
      {"https://portal.test/index_.html", std::nullopt},
      {"https://portal.test/index_65536.html", std::nullopt},
      {"https://portal.test/index_-1.html", std::nullopt},
      {"https://portal.test/index_1.htm", std::nullopt},
  };
  for (const auto& [address, ac_id] : cases) {
    EXPECT_EQ(parse_srun_portal_query(url(address)), ac_id) << address;
  }
  // One plus sign is allowed and at least one digit must follow. Leading zeros do not count
  // towards overflow, so eight digits can still give 65535.
  EXPECT_FALSE(parse_u16("++1"));
  EXPECT_FALSE(parse_u16("+"));
  EXPECT_EQ(parse_u16("00065535"), 65535);
}

TEST(SrunPagePattern, FindsTheAcidKey) {
  // The digits come back as text, so 0042 keeps its zeros. A line break before the key is enough
  // even after other text, but a plain space after a word is not, hence the miss for "var acid:5".
  // A letter right after the digits, ASCII or not, spoils the match.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"acid":"0042"})", "0042"},
      {",acid:7", "7"},
      {"ACID : 5", "5"},
      {"x\n  'acid' :  '9'", "9"},
      {"var cfg = {\n  acid: 12,\n}", "12"},
      {"\xE3\x80\x80"
       "acid:3",
       "3"},  // U+3000 before the key
      {"acid=5", std::nullopt},
      {"xacid:5", std::nullopt},
      {"var acid:5", std::nullopt},
      {"acid:5x", std::nullopt},
      {"acid:5\xC3\xA9", std::nullopt},
      {"acid:", std::nullopt},
  };
  for (const auto& [page, ac_id] : cases) EXPECT_EQ(find_page_ac_id(page), ac_id) << page;
}

TEST(SrunPagePattern, HostilePagesEndQuickly) {
  const auto started = std::chrono::steady_clock::now();
  // Whitespace may precede the key, so each of the two million newlines could begin a match. A
  // search that rescans the rest of the run from each of them would take quadratic time and miss
  // the limit below.
  EXPECT_FALSE(find_page_ac_id(std::string(2 * 1024 * 1024, '\n') + "acid"));
  // Here the key itself repeats without a colon, giving a great many near matches instead of one
  // long run.
  std::string braces;
  while (braces.size() < 2 * 1024 * 1024) braces += "{ \"acid\" ";
  EXPECT_FALSE(find_page_ac_id(braces));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// Builds the argument of on_redirect for a readable header. The outer Result stands for a header
// that could not be read as text, the inner optional for one that is absent.
Result<std::optional<std::string>> location(std::string value) {
  return std::optional<std::string>(std::move(value));
}

TEST(SrunDiscovery, A404ForAnAddressWithAnAcIdEndsAtOnce) {
  AcIdDiscovery d(url("https://portal.test/srun_portal_pc?ac_id=12"), kHost);
  // The address already holds an id, so the body of a 404 is not needed and on_page is given
  // nullopt in its place.
  EXPECT_TRUE(d.skips_body(404));
  auto step = d.on_page(std::nullopt);
  ASSERT_TRUE(step);
  EXPECT_EQ(step.value(), "12");
  // The starting address counts as the first request.
  EXPECT_EQ(d.requests(), 1);
}

TEST(SrunDiscovery, A404WithoutAnAcIdReadsTheBody) {
  AcIdDiscovery d(url("https://portal.test/"), kHost);
  EXPECT_FALSE(d.skips_body(404));
  EXPECT_FALSE(d.skips_body(200));
}

TEST(SrunDiscovery, AnIndexPageWithoutAcidGoesToThePortalPage) {
  // The id 3 comes from the path and moves into the new query. Of the old parameters ip, user_ip
  // and ac-ip survive in their order with a+b left as written, while foo and the fragment are
  // dropped.
  AcIdDiscovery d(url("https://portal.test/index_3.html?ip=10.1.2.3&foo=1&user_ip=a+b&ac-ip=x#f"),
                  kHost);
  auto step = d.on_page("<html>no key</html>");
  ASSERT_TRUE(step);
  // Success with an empty value: no id yet, fetch current() next.
  EXPECT_FALSE(step.value());
  EXPECT_EQ(d.current().href(),
            "https://portal.test/srun_portal_pc?ac_id=3&theme=proyx&ip=10.1.2.3&user_ip=a+b&"
            "ac-ip=x");
  EXPECT_EQ(d.requests(), 2);
  // The page's own key wins over the 3 in the address.
  auto found = d.on_page("acid:7");
  ASSERT_TRUE(found);
  EXPECT_EQ(found.value(), "7");
}

TEST(SrunDiscovery, FallsBackToTheLastAddressAcId) {
  AcIdDiscovery d(url("https://portal.test/index_3.html"), kHost);
  // This first miss only moves on to the portal page; the second miss, on that page, settles for
  // the 3 from the address.
  ASSERT_TRUE(d.on_page("nothing"));
  auto step = d.on_page("nothing either");
  ASSERT_TRUE(step);
  EXPECT_EQ(step.value(), "3");

  AcIdDiscovery chain(url("https://portal.test/"), kHost);
  ASSERT_TRUE(chain.on_redirect(location("/srun_portal_pc?ac_id=9")));
  // The new address has no id, yet the 9 from the hop before must be remembered.
  ASSERT_TRUE(chain.on_redirect(location("/home")));
  auto last = chain.on_page("no key");
  ASSERT_TRUE(last);
  EXPECT_EQ(last.value(), "9");
}

TEST(SrunDiscovery, APageWithoutAnyAcIdFails) {
  AcIdDiscovery d(url("https://portal.test/"), kHost);
  auto step = d.on_page("nothing");
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().full_form(), "门户页面和跳转地址均未提供 AC ID");
}

TEST(SrunDiscovery, RedirectsMustStayOnThePortal) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://portal.test/x", "教工区门户重定向到了其他站点"},
      {"https://other.test/x", "教工区门户重定向到了其他站点"},
      {"https://portal.test:8443/x", "教工区门户重定向到了其他站点"},
  };
  for (const auto& [target, error] : cases) {
    // A fresh object per case, so that no case depends on the redirects before it.
    AcIdDiscovery d(url("https://portal.test/"), kHost);
    auto step = d.on_redirect(location(target));
    ASSERT_FALSE(step) << target;
    EXPECT_EQ(step.error().full_form(), error);
  }
  AcIdDiscovery d(url("https://portal.test/a/b"), kHost);
  auto missing = d.on_redirect(std::optional<std::string>());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_form(), "门户重定向缺少地址");
  auto not_text = d.on_redirect(AppError::message("header value is not text"));
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error().full_form(), "header value is not text");
  // The same object still accepts a redirect after two failed ones, and a target with a leading
  // slash replaces the whole path /a/b.
  ASSERT_TRUE(d.on_redirect(location("/index_1.html")));
  EXPECT_EQ(d.current().href(), "https://portal.test/index_1.html");
}

TEST(SrunDiscovery, AFourthRedirectFails) {
  AcIdDiscovery d(url("https://portal.test/"), kHost);
  // Three redirects are the limit, which makes four requests with the starting one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.on_redirect(location("/r" + std::to_string(i))));
  EXPECT_EQ(d.requests(), 4);
  auto step = d.on_redirect(location("/again"));
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().full_form(), "教工区门户重定向次数过多");

  AcIdDiscovery page(url("https://portal.test/"), kHost);
  // Going to the same address again is not an error in itself, and a page reached by the third
  // redirect is still read.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(page.on_redirect(location("/r")));
  auto found = page.on_page("{acid:1}");
  ASSERT_TRUE(found);
  EXPECT_EQ(found.value(), "1");
}

}  // namespace
}  // namespace tarvo::srun
