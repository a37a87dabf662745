#include "networking/http_url.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct ParseCase {
  const char* input;
  const char* href;
};

class UrlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, NormalisesLikeABrowser) {
  auto url = Url::parse(GetParam().input);
  ASSERT_TRUE(url) << url.error().full_form();
  EXPECT_EQ(url->href(), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParse,
    ::testing::Values(ParseCase{"HTTPS://Portal.TEST:443/X?y=1#f", "https://portal.test/X?y=1#f"},
                      ParseCase{"http://portal.test:80", "http://portal.test/"},
                      ParseCase{"https://portal.test:8443/", "https://portal.test:8443/"},
                      ParseCase{"  \x01https://portal.test/a\x1f ", "https://portal.test/a"},
                      ParseCase{"https://por\ttal.te\nst/in\rdex", "https://portal.test/index"},
                      ParseCase{"https://portal.test\\index_3.html\\x?a=\\b",
                                "https://portal.test/index_3.html/x?a=\\b"},
                      ParseCase{"http://0x7f.1/", "http://127.0.0.1/"},
                      ParseCase{"http://2130706433/", "http://127.0.0.1/"},
                      ParseCase{"http://0177.0.0.1/", "http://127.0.0.1/"},
                      ParseCase{"http://%70ortal.TEST/", "http://portal.test/"},
                      ParseCase{"http://h/a b?c d#e f", "http://h/a%20b?c%20d#e%20f"},
                      ParseCase{"http://h/\xE5\xAE\xBF?q=\xE8\x88\x8D",
                                "http://h/%E5%AE%BF?q=%E8%88%8D"},
                      ParseCase{"http://h/a/../b/./c", "http://h/b/c"},
                      ParseCase{"http://[0:0::1]:80/", "http://[::1]/"},
                      ParseCase{" http://a/b\\c", "http://a/b/c"},
                      ParseCase{"\x01\x1f http://a/b\\c ", "http://a/b/c"},
                      ParseCase{"ht\ttp://a/b\\c", "http://a/b/c"},
                      ParseCase{"\nHTTPS://a\\b", "https://a/b"},
                      ParseCase{"http://h/a#", "http://h/a#"},
                      ParseCase{"http://h/a?q=1#\x0f", "http://h/a?q=1#"}));

TEST(UrlParse, ReadingItsOwnHrefGivesTheSameUrl) {
  for (const char* input : {" http://a/b\\c", "\t\x02https://h\\x\\y?q=\\z", "http://h/a b",
                            "http://h/c?", "http://h/c#"}) {
    auto url = Url::parse(input);
    ASSERT_TRUE(url) << input;
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(again->href(), url->href()) << input;
    EXPECT_EQ(again->query(), url->query()) << input;
    EXPECT_EQ(again->fragment(), url->fragment()) << input;
  }
}

TEST(UrlParse, SplitsIntoParts) {
  auto url = Url::parse("https://user:secret@Portal.test:8443/srun_portal_pc?ac_id=12&x#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->host(), "portal.test");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/srun_portal_pc");
  EXPECT_EQ(url->query(), "ac_id=12&x");
  EXPECT_EQ(url->fragment(), "top");

  auto plain = Url::parse("https://portal.test:443");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->port(), std::nullopt);
  EXPECT_EQ(plain->path(), "/");
  EXPECT_EQ(plain->query(), std::nullopt);
  EXPECT_EQ(plain->username(), "");
  EXPECT_EQ(plain->password(), "");
}

TEST(UrlParse, RejectsWhatIsNoAbsoluteAddress) {
  for (const char* input : {"", "/index_1.html", "portal.test/x", "mailto:x", "http://a b/",
                            "http://h:65536/", "http://256.1.1.1/", "http://1.2.3.4.5/",
                            "http://0x100000000/", "http://ex\xC3\xA4mple.test/"}) {
    EXPECT_FALSE(Url::parse(input)) << input;
  }
}

struct JoinCase {
  const char* reference;
  const char* href;
};

class UrlJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(UrlJoin, ResolvesAgainstTheBase) {
  auto base = Url::parse("https://portal.test/a/index_3.html?ip=10.1.2.3&x=1#frag");
  ASSERT_TRUE(base);
  auto joined = base->join(GetParam().reference);
  ASSERT_TRUE(joined) << joined.error().full_form();
  EXPECT_EQ(joined->href(), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlJoin,
    ::testing::Values(JoinCase{"/srun_portal_pc?ac_id=3&theme=proyx",
                               "https://portal.test/srun_portal_pc?ac_id=3&theme=proyx"},
                      JoinCase{"/index_1.html", "https://portal.test/index_1.html"},
                      JoinCase{"index_4.html", "https://portal.test/a/index_4.html"},
                      JoinCase{"../x", "https://portal.test/x"},
                      JoinCase{"?y=2", "https://portal.test/a/index_3.html?y=2"},
                      JoinCase{"#top", "https://portal.test/a/index_3.html?ip=10.1.2.3&x=1#top"},
                      JoinCase{"", "https://portal.test/a/index_3.html?ip=10.1.2.3&x=1"},
                      JoinCase{"//other.test/p", "https://other.test/p"},
                      JoinCase{"\\srun_portal_pc", "https://portal.test/srun_portal_pc"},
                      JoinCase{"  http://other.test\\p", "http://other.test/p"},
                      JoinCase{"http://portal.test:80/", "http://portal.test/"},
                      JoinCase{"https://portal.test:443/x", "https://portal.test/x"},
                      JoinCase{"\x0f#", "https://portal.test/a/index_3.html?ip=10.1.2.3&x=1#"},
                      JoinCase{"x#", "https://portal.test/a/x#"},
                      JoinCase{"//other.test/?q#", "https://other.test/?q#"}));

TEST(UrlJoin, ReadingTheJoinedHrefGivesTheSameUrl) {
  auto base = Url::parse("https://portal.test/a/index_3.html?ip=10.1.2.3#frag");
  ASSERT_TRUE(base);
  for (const char* reference : {"\x0f#", "#", "x#", "?y#", "//other.test/#", "#top", ""}) {
    auto joined = base->join(reference);
    ASSERT_TRUE(joined) << reference;
    auto again = Url::parse(joined->href());
    ASSERT_TRUE(again) << joined->href();
    EXPECT_EQ(again->href(), joined->href()) << reference;
    EXPECT_EQ(again->fragment(), joined->fragment()) << reference;
  }
}

TEST(UrlJoin, RefusesTheAbsoluteAddressesThatParseRefuses) {
  auto base = Url::parse("https://portal.test/a/index_3.html");
  ASSERT_TRUE(base);
  const std::string long_scheme = std::string(41, 'a') + "://other.test/x\\y";
  for (const std::string& reference :
       {long_scheme, std::string("mailto:x"), std::string("http://a b/"),
        std::string("http://256.0.0.1/")}) {
    EXPECT_FALSE(Url::parse(reference)) << reference;
    EXPECT_FALSE(base->join(reference)) << reference;
  }
}

TEST(UrlJoin, KeepsWhatTheStaffPortalTestLooksAt) {
  auto base = Url::parse("https://portal.test/index_3.html");
  ASSERT_TRUE(base);
  auto other_port = base->join("https://portal.test:8443/x");
  ASSERT_TRUE(other_port);
  EXPECT_EQ(other_port->port(), 8443);
  auto with_user = base->join("https://someone@portal.test/x");
  ASSERT_TRUE(with_user);
  EXPECT_EQ(with_user->username(), "someone");
  EXPECT_FALSE(base->join("https://a b/"));
}

}  // namespace
}  // namespace tarvo
