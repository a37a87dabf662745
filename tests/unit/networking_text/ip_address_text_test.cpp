/*
 * Checks which texts parse_ip_address takes as an address, and that ip_address_text writes a
 * parsed address back in its short, lower-case form.
 */
#include "networking/ip_address_text.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(IpAddressText, AcceptsOnlyPlainAddressForms) {
  for (const char* good : {"10.20.30.40", "0.0.0.0", "::1", "2001:db8::1", "::ffff:1.2.3.4"}) {
    EXPECT_TRUE(parse_ip_address(good)) << good;
  }
  for (const char* bad : {"", "abc", "01.2.3.4", "1.2.3", "1.2.3.4.5", "256.1.1.1", " 1.2.3.4",
                          "fe80::1%eth0", "[::1]", "0x7f.0.0.1"}) {
    EXPECT_FALSE(parse_ip_address(bad)) << bad;
  }
  // The length of 8 keeps the trailing NUL in the view; without it the text would be the valid
  // 1.2.3.4.
  EXPECT_FALSE(parse_ip_address(std::string_view("1.2.3.4\0", 8)));
}

TEST(IpAddressText, WritesTheStandardForms) {
  EXPECT_EQ(ip_address_text(*parse_ip_address("2001:DB8:0:0:0:0:0:1")), "2001:db8::1");
  EXPECT_EQ(ip_address_text(*parse_ip_address("2001:db8:0:1:1:1:1:1")), "2001:db8:0:1:1:1:1:1");
  EXPECT_EQ(ip_address_text(*parse_ip_address("10.0.0.254")), "10.0.0.254");
}

}  // namespace
}  // namespace tarvo
