#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/runtime.h"
#include "ipc/ipc_server.h"
#include "ipc_test_support.h"
#include "support/raw_ipc_client.h"
#include "support/resident_memory.h"

namespace tarvo::ipc {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 32;
constexpr long kMiB = 1024;

// An Activate request announcing a whole frame of the limit, of which only `sent` bytes follow.
std::vector<std::uint8_t> announced_frame(std::size_t sent) {
  std::vector<std::uint8_t> wire{0x00, 0x80, 0x00, 0x00, 0x02};
  wire.resize(4 + sent, 0x5A);
  return wire;
}

class IpcMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::kResidentMemoryTells)
      GTEST_SKIP() << "the sanitizer's allocator keeps freed memory resident";
    runtime_ = std::move(Runtime::build("tarvo-network")).value();
    IpcHandlerMap map;
    map[IpcCommand::Activate] = [](Bytes) -> asio::awaitable<IpcResponse> {
      co_return IpcResponse::ok();
    };
    auto server = IpcServer::start(runtime_->executor(), std::move(map));
    ASSERT_TRUE(server) << server.error().full_form();
    server_.emplace(std::move(server).value());
    // Warm up: one whole exchange, so that what any connection needs once is in place.
    test_support::RawIpcClient warm(dir_.socket_path());
    ASSERT_TRUE(warm.connected());
    ASSERT_TRUE(warm.send({0x00, 0x00, 0x00, 0x02, 0x02, 0x00}));
    ASSERT_TRUE(warm.finish());
    std::this_thread::sleep_for(200ms);
    idle_kib_ = test_support::resident_kib();
  }
  void TearDown() override {
    if (server_) runtime_->block_on(server_->shutdown());
    if (runtime_) runtime_->shutdown();
  }

  test::RuntimeDirScope dir_;
  std::unique_ptr<Runtime> runtime_;
  std::optional<IpcServer> server_;
  long idle_kib_ = 0;
};

TEST_F(IpcMemory, AnnouncedFramesCostOnlyTheBytesThatArrive) {
  std::vector<test_support::RawIpcClient> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back(dir_.socket_path());
    ASSERT_TRUE(clients.back().connected());
    ASSERT_TRUE(clients.back().send(announced_frame(100)));
  }
  std::this_thread::sleep_for(300ms);
  // Announced in all: 256 MiB.
  EXPECT_LT(test_support::resident_kib() - idle_kib_, 4 * kMiB);
  clients.clear();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(test_support::resident_kib() - idle_kib_, 4 * kMiB);
}

TEST_F(IpcMemory, AfterFramesOfTheLimitTheMemoryGoesBack) {
  constexpr std::size_t kWhole = std::size_t{8} * 1024 * 1024;
  std::vector<test_support::RawIpcClient> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back(dir_.socket_path());
    ASSERT_TRUE(clients.back().connected());
  }
  // All of each frame but its last byte, so that every buffer is full at the same time.
  {
    const auto body = announced_frame(kWhole - 1);
    std::vector<std::thread> senders;
    for (auto& c : clients) senders.emplace_back([&c, &body] { (void)c.send(body); });
    for (auto& t : senders) t.join();
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(test_support::resident_kib() - idle_kib_, 200 * kMiB);
  for (auto& c : clients) {
    ASSERT_TRUE(c.send({0x5A}));
    ASSERT_TRUE(c.finish());
  }
  clients.clear();
  std::this_thread::sleep_for(300ms);
  // Left in the heap otherwise: some 64 MiB. What stays is at most the free top of one arena,
  // which glibc keeps below its trim threshold.
  EXPECT_LT(test_support::resident_kib() - idle_kib_, 24 * kMiB);
}

}  // namespace
}  // namespace tarvo::ipc
