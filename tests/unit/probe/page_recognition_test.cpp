/*
 * Checks how a probe's answer is classified from its status, its location and content type
 * headers, and its body: already online, an entry to the portal, or not recognised. An entry is
 * found through a redirect or a meta refresh and may carry the user's address from its query. No
 * network is involved, as every answer is written out in the test.
 */
#include "networking/probe/page_recognition.h"

#include <gtest/gtest.h>

namespace tarvo::probe {
namespace {

constexpr const char* kHost = "portal.test";
using Header = Result<std::optional<std::string>>;

Header header(std::string v) { return std::optional<std::string>(std::move(v)); }
// A header that is absent, as opposed to one that could not be read, which is an error in the same
// Result.
Header none() { return std::optional<std::string>(); }

// Blanks around the word are ignored, but its case and the status 200 both count.
TEST(ProbePage, RecognisesAlreadyOnline) {
  EXPECT_TRUE(std::holds_alternative<AlreadyOnline>(
      recognise_page(200, none(), none(), " drcomok!\r\n", kHost)));
  EXPECT_TRUE(std::holds_alternative<NotRecognised>(
      recognise_page(200, none(), none(), "DRCOMOK!", kHost)));
  EXPECT_TRUE(std::holds_alternative<NotRecognised>(
      recognise_page(204, none(), none(), "drcomok!", kHost)));
}

TEST(ProbePage, RecognisesAMetaRefreshToThePortal) {
  const std::string page =
      "<html><head><meta http-equiv=\"refresh\" content=\"0;URL=https://portal.test/"
      "srun_portal_pc?ac_id=1&amp;user_ip=10.20.30.40\"></head></html>";
  auto kind = recognise_page(200, none(), header("TEXT/HTML; charset=gbk"), page, kHost);
  ASSERT_TRUE(std::holds_alternative<StaffEntry>(kind));
  const auto& entry = std::get<StaffEntry>(kind);
  // The &amp; of the HTML attribute has become a plain & here; otherwise the second parameter
  // would not be found under its name.
  EXPECT_EQ(entry.entry.href(), "https://portal.test/srun_portal_pc?ac_id=1&user_ip=10.20.30.40");
  EXPECT_EQ(entry.user_address, asio::ip::make_address("10.20.30.40"));
}

TEST(ProbePage, LeavesOtherPagesUnrecognised) {
  const std::string http_refresh =
      "<meta http-equiv=refresh content='0;url=http://portal.test/srun_portal_pc'>";
  const std::string https_refresh =
      "<meta http-equiv=refresh content='0;url=https://portal.test/srun_portal_pc'>";
  // Among the refusals are a refresh over http, a type that is not HTML, absent or unreadable, a
  // relative redirect, another host, another path, a missing location and status 404.
  const std::tuple<int, Header, Header, std::string> cases[] = {
      {200, none(), header("text/html"), http_refresh},
      {200, none(), header("text/plain"), https_refresh},
      {200, none(), none(), https_refresh},
      {200, none(), AppError::message("not text"), https_refresh},
      {302, header("/srun_portal_pc"), none(), ""},
      {302, header("https://other.test/srun_portal_pc"), none(), ""},
      {302, header("https://portal.test/home"), none(), ""},
      {302, none(), none(), ""},
      {404, none(), header("text/html"), https_refresh},
  };
  for (const auto& [status, location, type, text] : cases) {
    EXPECT_TRUE(
        std::holds_alternative<NotRecognised>(recognise_page(status, location, type, text, kHost)))
        << status << " " << text;
  }
  // The same page with a proper type is accepted, even with blanks around it, so the refused cases
  // above do not fail because of the page text.
  EXPECT_TRUE(std::holds_alternative<StaffEntry>(
      recognise_page(200, none(), header(" text/html "), https_refresh, kHost)));
}

TEST(ProbePage, TakesTheStaffEntryFromAnyRedirect) {
  for (int status : {301, 302, 303, 307}) {
    auto kind =
        recognise_page(status, header("https://portal.test/index_3.html"), none(), "", kHost);
    EXPECT_TRUE(std::holds_alternative<StaffEntry>(kind)) << status;
  }
}

TEST(ProbePage, TakesTheFirstUserAddressThatIsOne) {
  // A value that is no address is skipped: ip=abc gives way to user_ip=10.1.1.1. With two valid
  // ones, uaddress wins over the ip after it.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://portal.test/srun_portal_pc?ip=abc&user_ip=10.1.1.1", "10.1.1.1"},
      {"https://portal.test/srun_portal_pc?uaddress=2001:db8::1&ip=10.0.0.1", "2001:db8::1"},
      {"https://portal.test/srun_portal_pc?ssid=x", std::nullopt},
      {"https://portal.test/srun_portal_pc?ip=", std::nullopt},
  };
  for (const auto& [address, user] : cases) {
    auto entry = staff_entry(Url::parse(address).value(), kHost);
    // The entry must be found even when no parameter holds an address; only its user address is
    // then empty.
    ASSERT_TRUE(entry) << address;
    if (user) {
      EXPECT_EQ(entry->user_address, asio::ip::make_address(*user)) << address;
    } else {
      EXPECT_FALSE(entry->user_address) << address;
    }
  }
}

}  // namespace
}  // namespace tarvo::probe
