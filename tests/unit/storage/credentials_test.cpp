/*
 * Covers stored credentials from their byte format to the errors a user sees.
 * encode_credential_blob and decode_credential_blob are tested on plain bytes, then
 * write_credentials and read_credentials run against the in-memory backend, whose write count
 * shows whether a refused write got that far. The last test uses the real store and changes the
 * process environment for it.
 */
#include "app/storage/credentials.h"

#include "fake_system.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvo::storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

Credentials make(std::string a, std::string_view p) {
  return Credentials(std::move(a), SecretString(p));
}

// The encoded form is a SecretString; the tests copy it into plain bytes to compare and alter it.
Bytes blob_of(std::string_view a, std::string_view p) {
  const SecretString s = encode_credential_blob(make(std::string(a), p));
  return Bytes(s.view().begin(), s.view().end());
}

TEST(CredentialBlob, ExampleBytes) {
  const Bytes b = blob_of("abc", "12345678");
  // Account and password follow each other, each behind its length in bytes: 3 then abc, 8 then
  // the digits.
  EXPECT_EQ(b, (Bytes{0x03, 'a', 'b', 'c', 0x08, '1', '2', '3', '4', '5', '6', '7', '8'}));
}

TEST(CredentialBlob, DecodeTable) {
  struct Case {
    const char* name;
    Bytes blob;
    std::string text;  // empty: accepted
  };
  Bytes trailing = blob_of("abc", "pw");
  // Even a single zero byte after the password is refused, so padding is not tolerated.
  trailing.push_back(0);
  // Besides broken bytes, decoding refuses blobs that are well formed but hold a blank account or
  // an empty password. Blank includes the ideographic space. A password of one space is accepted.
  // The ten-byte length fails because nine groups of seven bits leave room for just one more bit
  // in 64.
  const std::vector<Case> cases = {
      {"empty blob", {}, "无法解析系统凭据：unexpected end of data"},
      {"length beyond the data", {0x05, 'a'}, "无法解析系统凭据：unexpected end of data"},
      {"no password", {0x01, 'a'}, "无法解析系统凭据：unexpected end of data"},
      {"trailing byte", trailing, "无法解析系统凭据：unexpected data after the credentials"},
      {"account not UTF-8", {0x01, 0xFF, 0x01, 'p'}, "无法解析系统凭据：string is not valid UTF-8"},
      {"password not UTF-8",
       {0x01, 'a', 0x01, 0xC0},
       "无法解析系统凭据：string is not valid UTF-8"},
      {"over-long length",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       "无法解析系统凭据：varint is too long"},
      {"blank account", blob_of("  ", "pw"), "校园网账号和密码不能为空"},
      {"ideographic space account", blob_of("\u3000", "pw"), "校园网账号和密码不能为空"},
      {"empty password", blob_of("a", ""), "校园网账号和密码不能为空"},
      {"space password", blob_of(" a ", " "), ""},
  };
  for (const auto& c : cases) {
    auto r = decode_credential_blob(c.blob);
    if (c.text.empty()) {
      ASSERT_TRUE(r) << c.name;
      // Surrounding spaces matter only for the blank test; the account is returned untrimmed. The
      // values are fixed here because the table has a single accepted case.
      EXPECT_EQ(r->account, " a ") << c.name;
      EXPECT_EQ(r->password.view(), " ") << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().text(), c.text) << c.name;
    }
  }
}

TEST(CredentialStore, SizeLimit) {
  test::MemoryCredentialBackend store;
  // 2 + 100 bytes of account, 2 + 2456 bytes of password: exactly 2560.
  const std::string account(100, 'a');
  // The account length fits in one byte and the password length needs two: 1 + 100 + 2 + 2457 =
  // 2560, which is still allowed.
  EXPECT_TRUE(write_credentials(make(account, std::string(2457, 'p')), store));
  EXPECT_EQ(store.blob->size(), 2560u);
  auto big = write_credentials(make(account, std::string(2458, 'p')), store);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(), "凭据大小为 2561 字节，超过 Windows 凭据管理器的 2560 字节上限");
  EXPECT_EQ(big.error().debug(), "TooLarge {\n    limit: 2560,\n    size: 2561,\n}");
  // The oversized blob was refused before it reached the backend, so the earlier one stays stored.
  EXPECT_EQ(store.writes, 1);
}

TEST(CredentialStore, RoundTripAndNothingStored) {
  test::MemoryCredentialBackend store;
  auto none = read_credentials(store);
  ASSERT_TRUE(none);
  // An empty store is a success without a value, not an error.
  EXPECT_FALSE(none->has_value());
  auto blank = write_credentials(make("  ", "pw"), store);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().debug(), "EmptyCredentials");
  // The blank account is caught before the backend is called.
  EXPECT_EQ(store.writes, 0);
  ASSERT_TRUE(write_credentials(make("2021001", "密码 secret"), store));
  auto back = read_credentials(store);
  ASSERT_TRUE(back && back->has_value());
  EXPECT_EQ((*back)->account, "2021001");
  EXPECT_EQ((*back)->password.view(), "密码 secret");
}

TEST(CredentialError, TextsAndContexts) {
  // The code is used for the Windows kind and the message for the Secret Service kind; the other
  // field is left empty or zero.
  const CredentialError windows(platform::CredentialStoreError{
      platform::CredentialStoreError::Kind::Windows, 0x80070005, {}});
  EXPECT_EQ(windows.text(), "Windows 凭据管理器返回 HRESULT 0x80070005");
  EXPECT_EQ(windows.debug(), "Windows(\n    0x80070005,\n)");
  const CredentialError service(platform::CredentialStoreError{
      platform::CredentialStoreError::Kind::SecretService, 0, "Cannot autolaunch D-Bus"});
  EXPECT_EQ(credential_error_with_context(service, "无法读取系统凭据库").full_form(),
            "无法读取系统凭据库: Secret Service 返回错误：Cannot autolaunch D-Bus");
}

// With no session bus to reach, the real store reports the Secret Service's failure.
TEST(SecretService, NoSessionBusIsAPlatformError) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied at once, because changing the variable may invalidate the pointer that getenv returned.
  const std::string previous = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-test-bus", 1);
  auto r = read_credentials();
  // Restored before the assertions, since a failed ASSERT returns from the test and would leave
  // the changed address to later tests. A variable that was unset is removed again rather than set
  // to empty.
  if (saved)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(r);
  // Only the prefix is compared, as the rest of the message comes from the system's own libraries.
  EXPECT_EQ(r.error().text().rfind("Secret Service 返回错误：", 0), 0u) << r.error().text();
}

}  // namespace
}  // namespace tarvo::storage
