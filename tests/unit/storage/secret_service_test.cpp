#include "app/storage/credentials.h"

#include <gtest/gtest.h>

namespace tarvo::storage {
namespace {

// Runs against a real Secret Service: a fresh gnome-keyring on a private session bus.
TEST(SecretService, RoundTripThroughTheKeyring) {
  auto none = read_credentials();
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(write_credentials(Credentials("2021001", SecretString("first pw"))));
  ASSERT_TRUE(write_credentials(Credentials("2021002", SecretString("密码 second"))));
  auto back = read_credentials();
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_TRUE(back->has_value());
  EXPECT_EQ((*back)->account, "2021002");
  EXPECT_EQ((*back)->password.view(), "密码 second");

  // The secret is the blob itself, so a damaged one is reported, not repaired.
  const std::uint8_t damaged[] = {0x03, 'a', 'b'};
  ASSERT_TRUE(platform::write_credential_blob(damaged));
  auto bad = read_credentials();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "无法解析系统凭据：unexpected end of data");
}

}  // namespace
}  // namespace tarvo::storage
