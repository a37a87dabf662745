/*
 * Gives update tests a complete environment: a fake HTTPS release server with its own certificate
 * authority, a signer, a temporary directory with an installed executable, and a controller whose
 * status changes are recorded. A test adjusts env_ if needed, calls publish() to offer a release,
 * and then works through service(), which is built on first use from env_ as it stands at that
 * moment. The recorded statuses are shared with the watching callback and guarded by a mutex.
 */
#pragma once

// The update logic against a fake release host over HTTPS on loopback, on a real runtime.

#include "core/runtime.h"
#include "fake_release_server.h"
#include "networking/http_clients.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "release_signer.h"
#include "update/update_service.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace tarvo::update::test {

using test_support::read_file;

inline constexpr const char* kWindowsAsset = "tarvo-windows-x64.exe";
inline constexpr const char* kLinuxAsset = "tarvo-linux-x64";

// Seeded bytes made of one repeated block, so that a throttled reply can send them block by block.
inline std::string release_bytes(std::size_t blocks, std::size_t block = 64 * 1024,
                                 unsigned seed = 7) {
  // std::mt19937 yields the same sequence for a given seed on every platform, so two calls with
  // equal arguments give identical bytes. With the defaults, 2 blocks make 131072 bytes.
  std::mt19937 rng(seed);
  std::string one(block, '\0');
  for (char& c : one) c = static_cast<char>(rng());
  std::string out;
  out.reserve(blocks * block);
  for (std::size_t i = 0; i < blocks; ++i) out += one;
  return out;
}

inline fakes::ReleaseFile file_of(std::string bytes) {
  fakes::ReleaseFile file;
  file.bytes = std::move(bytes);
  return file;
}

// The test parameter is the asset name, so a suite can cover the Windows and the Linux name on
// whichever system runs it.
class ReleaseFixture : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Proxy settings of the machine running the tests must not steer requests away from the
    // loopback server, so they are cleared before the clients are built.
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy"})
      ::unsetenv(name);
    runtime_ = std::move(Runtime::build("tarvo-test", 2)).value();
    CampusEndpoints endpoints;
    // The clients need both settings: connect_to leads them to the fake server, and ca_file lets
    // them accept the certificate issued by the test authority.
    endpoints.connect_to = {server_.connect_to()};
    endpoints.ca_file = ca_.ca_file().string();
    clients_ = std::make_shared<SharedHttpClients>(runtime_->executor(), endpoints);
    exe_ = dir_ / "tarvo";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the permissions are set.
    std::ofstream(exe_) << "old version";
    std::filesystem::permissions(exe_, std::filesystem::perms(0755));
    env_.feed_url = fakes::FakeReleaseServer::url(fakes::FakeReleaseServer::kFeedPath);
    env_.current_version = "0.0.8";
    env_.asset_name = asset();
    env_.public_key = signer_.public_key();
    env_.exe_path = exe_;
    // Short waits keep retry tests quick: 350 ms in total instead of the standard 3.5 s.
    env_.transfer.retry_waits = {std::chrono::milliseconds(50), std::chrono::milliseconds(100),
                                 std::chrono::milliseconds(200)};
    controller_ = std::make_shared<UpdateController>();
    receiver_.emplace(controller_->subscribe());
    watching_ = receiver_->on_change([this] {
      // The callback and the test body may run on different threads, hence the lock.
      std::lock_guard lock(mutex_);
      statuses_.push_back(controller_->status());
    });
  }

  void TearDown() override {
    // Members are destroyed in reverse order of declaration, so statuses_ and mutex_ would go
    // before watching_. Dropping the subscription here ends it while everything its callback uses
    // still exists.
    watching_.reset();
    runtime_->shutdown();
  }

  std::string asset() const { return GetParam(); }
  std::string file_path() const { return "/dl/" + asset(); }
  std::string signature_path() const { return file_path() + ".sig"; }

  // A newer release offering `file`, correctly signed unless a signature is given.
  void publish(fakes::ReleaseFile file, std::optional<std::string> signature = std::nullopt) {
    // Signing has to come before the next statement, which moves the file away. A signature passed
    // by the caller replaces the correct one, for tests of bad signatures.
    server_.set_signature(signature.value_or(signer_.sign(file.bytes)));
    server_.set_file(asset(), std::move(file));
    server_.set_feed(R"({"tag_name":"v0.0.9","assets":[{"name":")" + asset() +
                     R"(","browser_download_url":")" + fakes::FakeReleaseServer::url(file_path()) +
                     R"("},{"name":")" + asset() + R"(.sig","browser_download_url":")" +
                     fakes::FakeReleaseServer::url(signature_path()) + R"("}]})");
  }

  // The value a successful query must yield after publish(); tag and addresses have to stay in
  // step with the feed written there.
  AvailableUpdate release() const {
    return AvailableUpdate{"v0.0.9", fakes::FakeReleaseServer::url(file_path()),
                           fakes::FakeReleaseServer::url(signature_path())};
  }

  std::shared_ptr<UpdateService> service() {
    // Later changes to env_ do not go through this construction again; a test that needs them
    // resets service_ first.
    if (!service_) {
      // The local copy lets the lambda share ownership of the clients instead of capturing the
      // fixture.
      auto clients = clients_;
      service_ = std::make_shared<UpdateService>(
          [clients]() -> const HttpClient& { return clients->update_http_client(); }, env_,
          runtime_->blocking_executor());
    }
    return service_;
  }

  std::vector<UpdateStatus> statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  std::vector<TransferProgress> progress_reports() {
    std::vector<TransferProgress> out;
    // statuses() locks and returns a copy, so this method must not hold mutex_ itself: std::mutex
    // is not recursive.
    for (const auto& s : statuses())
      if (s.kind == UpdateStatusKind::Downloading) out.push_back(s.progress);
    return out;
  }
  void forget_statuses() {
    std::lock_guard lock(mutex_);
    statuses_.clear();
  }

  // Directories or files left beside exe_ whose names begin with the staging prefix; an empty
  // result means nothing was left behind.
  std::vector<std::filesystem::path> staging_dirs() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename().string().starts_with(".tarvo-update-"))
        out.push_back(entry.path());
    return out;
  }

  // ca_ has to stay ahead of server_, which is constructed from it.
  fakes::TestCertificateAuthority ca_;
  fakes::FakeReleaseServer server_{ca_};
  test_support::TempDir dir_;
  std::filesystem::path exe_;
  fakes::TestSigner signer_;
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<SharedHttpClients> clients_;
  UpdateEnv env_;
  std::shared_ptr<UpdateService> service_;
  std::shared_ptr<UpdateController> controller_;
  std::optional<WatchReceiver<UpdateStatus>> receiver_;
  Subscription watching_;
  std::mutex mutex_;
  std::vector<UpdateStatus> statuses_;
};

}  // namespace tarvo::update::test
