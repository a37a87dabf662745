#pragma once

// A fake campus on loopback: the probe address, the Dr.COM gateway (port 801 sent to a free port)
// and the staff portal over TLS with a test CA, plus the account store and the log records.

#include "app/reconnect/check.h"
#include "app/reconnect/connection/campus_access.h"
#include "core/runtime.h"
#include "support/log_capture.h"
#include "logging/log_record.h"

#include "fake_http_server.h"
#include "test_certificates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvo::reconnect::testing {

inline constexpr const char* kPortalHost = "portal.test";

using tarvo::test_support::take_log_records;

// The account store as the storage layer reads it, kept in memory.
class MemoryCredentialBackend : public storage::CredentialBackend {
 public:
  void store(const std::string& account, const std::string& password);
  Result<bool, platform::CredentialStoreError> read_blob(
      const platform::CredentialBlobSink& sink, const platform::PromptNotice& asking) override;
  Result<void, platform::CredentialStoreError> write_blob(
      std::span<const std::uint8_t> blob) override;

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> blob_;
};

// The gateway's redirect of the probe, with the given query.
fakes::FakeReply dorm_redirect(
    const std::string& query = "wlanuserip=127.0.0.1&wlanacname=ac1&wlanacip=10.0.0.1");

class CampusTest : public ::testing::Test {
 protected:
  CampusTest();
  ~CampusTest() override;

  static fakes::FakeHttpServer::Options tls_options(const fakes::TlsIdentity& identity);

  // Endpoints that reach this test's fakes; the gateway and portal keep their real ports.
  CampusEndpoints endpoints() const;
  std::shared_ptr<CampusAccess> access(CredentialRead read = {});

  LoginContext context(Settings settings = {});
  static Settings enhanced();

  Result<CheckOutcome> login(LoginContext context);
  Result<CheckOutcome> login(Settings settings = {}) { return login(context(settings)); }

  template <class T>
  T block_on(asio::awaitable<T> task) {
    return runtime_->block_on(std::move(task));
  }

  std::unique_ptr<Runtime> runtime_;
  fakes::TestCertificateAuthority ca_;
  fakes::FakeHttpServer probe_;
  fakes::FakeHttpServer gateway_;
  fakes::FakeHttpServer portal_;
  MemoryCredentialBackend backend_;
  std::string account_ = "20230001";
  std::string password_ = "P@ss word&1";
  std::optional<WatchSender<ConnectionStatus>> status_tx_;
  std::optional<WatchReceiver<ConnectionStatus>> status_rx_;
  std::optional<WatchSender<std::uint64_t>> network_tx_;
  std::optional<WatchReceiver<std::uint64_t>> network_rx_;
  LoginSubmitted submitted_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CampusAccess> access_;
};

}  // namespace tarvo::reconnect::testing
