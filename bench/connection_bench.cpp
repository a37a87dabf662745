// One full dormitory login and one full staff login against the fake campus, each compared with
// the same requests replayed over bare sockets: the fake's own round trips.

#include "app/reconnect/connection/connect_and_login.h"

#include "fake_http_server.h"
#include "test_certificates.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace tarvo::reconnect {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeReply;
using Clock = std::chrono::steady_clock;

// The certificate, the endpoints, the connect_to entry and the server name sent by replay() all
// use this constant, but BM_StaffLogin spells the name out in its redirect, so both must change
// together.
constexpr const char* kPortal = "portal.test";
constexpr const char* kChallenge =
    "callback({\"challenge\":\"8f2d0b6e1c3a5f7d9e4b2a1c0d3e5f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e\","
    "\"client_ip\":\"10.20.30.40\",\"error\":\"ok\"})";

// Keeps one account in memory, so a login needs no real credential store. Writes are accepted and
// dropped, so each iteration reads the same account.
class MemoryBackend : public storage::CredentialBackend {
 public:
  MemoryBackend() {
    // Built with the real encoder, because read_credentials() has to decode these bytes like any
    // stored blob.
    const SecretString blob = storage::encode_credential_blob(
        storage::Credentials("20230001", SecretString("P@ss word&1")));
    blob_.assign(blob.data(), blob.data() + blob.size());
  }
  Result<bool, platform::CredentialStoreError> read_blob(
      const platform::CredentialBlobSink& sink) override {
    sink(blob_);
    return true;
  }
  Result<void, platform::CredentialStoreError> write_blob(std::span<const std::uint8_t>) override {
    return {};
  }

 private:
  std::vector<std::uint8_t> blob_;
};

struct Campus {
  Campus()
      : runtime(std::move(Runtime::build()).value()),
        portal(FakeHttpServer::Options{.tls = ca.issue({kPortal})}) {
    gateway.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->"));
    // Matching on the prefix lets the two endpoints answer whatever query string follows the path.
    portal.set_handler([](const fakes::RecordedRequest& r) {
      if (r.target.starts_with("/cgi-bin/get_challenge"))
        return FakeReply::response(200, {}, kChallenge);
      if (r.target.starts_with("/cgi-bin/srun_portal"))
        return FakeReply::response(200, {}, "callback({\"error\":\"ok\"})");
      return FakeReply::response(404, {}, "");
    });
    CampusEndpoints endpoints{
        .probe_url = "http://127.0.0.1:" + std::to_string(probe.port()) + "/",
        .dorm_gateway = asio::ip::make_address_v4("127.0.0.1"),
        .staff_portal_host = kPortal,
        .staff_portal_address = asio::ip::make_address_v4("127.0.0.1"),
        .release_origin = {},
        .update_public_key = {},
        .connect_to = {"127.0.0.1:801:127.0.0.1:" + std::to_string(gateway.port()),
                       std::string(kPortal) + ":443:127.0.0.1:" + std::to_string(portal.port())},
        .ca_file = ca.ca_file().string(),
    };
    // The account reader captures this, so a Campus must stay where it was built and backend must
    // outlive the last read.
    access = std::make_shared<CampusAccess>(
        CampusAccess{endpoints, std::make_shared<SharedHttpClients>(runtime->executor(), endpoints),
                     AccountSource{runtime->blocking_executor(),
                                   [this] { return storage::read_credentials(backend); }}});
  }
  ~Campus() {
    // The clients were made on the runtime's executor, so this reference to them goes before the
    // runtime stops. The fakes and the backend are members and still exist during the shutdown.
    access.reset();
    runtime->shutdown();
  }

  // Each call gets fresh watches that start offline, while the HTTP clients in access are shared
  // by all iterations. Comparing the message makes a login that succeeded by the wrong path count
  // as a failure.
  bool login(const char* expected) {
    auto [status, status_rx] = make_watch(ConnectionStatus{true, ConnectionState::Offline});
    auto [network, network_rx] = make_watch<std::uint64_t>(0);
    LoginContext context{storage::ConfigState::loaded({}), status,
                         std::make_shared<std::atomic<bool>>(false), network_rx, 0};
    auto result = runtime->block_on(connect_and_login(std::move(context), *access));
    return result && result->message() == expected;
  }

  std::unique_ptr<Runtime> runtime;
  // Must stay declared before portal, whose initializer asks it for a certificate; members are
  // built in declaration order.
  fakes::TestCertificateAuthority ca;
  FakeHttpServer probe;
  FakeHttpServer gateway;
  FakeHttpServer portal;
  MemoryBackend backend;
  std::shared_ptr<CampusAccess> access;
};

// The request replayed as it was sent, on a connection of its own, read to the end.
void replay(asio::io_context& io, const FakeHttpServer& server, const fakes::RecordedRequest& r,
            bool tls) {
  asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), server.port());
  std::string bytes = r.head + r.body;
  std::string reply;
  asio::error_code ec;
  if (tls) {
    asio::ssl::context context(asio::ssl::context::tls_client);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    stream.next_layer().connect(to);
    // The server name travels in the ClientHello, so it has to be set before the handshake.
    SSL_set_tlsext_host_name(stream.native_handle(), kPortal);
    stream.handshake(asio::ssl::stream_base::client);
    asio::write(stream, asio::buffer(bytes));
    // Reading runs until the server closes, which asio reports as an error; the ec overload keeps
    // that normal end from throwing.
    asio::read(stream, asio::dynamic_buffer(reply), ec);
  } else {
    asio::ip::tcp::socket socket(io);
    socket.connect(to);
    asio::write(socket, asio::buffer(bytes));
    asio::read(socket, asio::dynamic_buffer(reply), ec);
  }
}

// Replays every request the login made, closing each connection after its answer.
Clock::duration replay_all(Campus& campus, std::size_t probe_from, std::size_t gateway_from,
                           std::size_t portal_from) {
  asio::io_context io;
  // replay() returns only when the server closes, so a request without a Connection header gets
  // one that asks for it.
  auto close_after = [](fakes::RecordedRequest r) {
    if (!r.header("Connection")) {
      // The head ends with a blank line, and size() - 2 is the spot just before it: "Host:
      // x\r\n\r\n" becomes "Host: x\r\nConnection: close\r\n\r\n".
      r.head.insert(r.head.size() - 2, "Connection: close\r\n");
    }
    return r;
  };
  // Copied before the first replay, because the fakes record replayed requests too, and before the
  // clock starts, so copying is not timed.
  const auto probes = campus.probe.requests();
  const auto gateways = campus.gateway.requests();
  const auto portals = campus.portal.requests();
  const auto start = Clock::now();
  for (std::size_t i = probe_from; i < probes.size(); ++i)
    replay(io, campus.probe, close_after(probes[i]), false);
  for (std::size_t i = gateway_from; i < gateways.size(); ++i)
    replay(io, campus.gateway, close_after(gateways[i]), false);
  for (std::size_t i = portal_from; i < portals.size(); ++i)
    replay(io, campus.portal, close_after(portals[i]), true);
  return Clock::now() - start;
}

void run(benchmark::State& state, FakeReply probe_reply, const char* expected) {
  Campus campus;
  campus.probe.reply_always(std::move(probe_reply));
  Clock::duration login_total{}, fake_total{};
  for (auto _ : state) {
    // Marks where this login's requests will begin. If a login sends 2 probe requests, the first
    // round replays entries 0 and 1, which are recorded again as 2 and 3, so the next round must
    // start at 4.
    const std::size_t p = campus.probe.requests().size();
    const std::size_t g = campus.gateway.requests().size();
    const std::size_t s = campus.portal.requests().size();
    const auto start = Clock::now();
    if (!campus.login(expected)) {
      state.SkipWithError("the login failed");
      return;
    }
    const auto took = Clock::now() - start;
    // Only the login is reported as iteration time; the replay below runs inside the loop but
    // stays out of it.
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    login_total += took;
    fake_total += replay_all(campus, p, g, s);
  }
  const double login_us = std::chrono::duration<double, std::micro>(login_total).count();
  const double fake_us = std::chrono::duration<double, std::micro>(fake_total).count();
  state.counters["fake_round_trips_us"] =
      benchmark::Counter(fake_us, benchmark::Counter::kAvgIterations);
  // Both totals cover the same iterations, so they divide directly: 900 us of logins over 300 us
  // of replays gives 3. The test avoids dividing by zero when nothing was replayed.
  state.counters["ratio"] = fake_us > 0 ? login_us / fake_us : 0;
}

void BM_DormitoryLogin(benchmark::State& state) {
  run(state,
      FakeReply::response(
          302,
          {{"Server", "NetEngine Server 1.0"},
           {"Location", "http://127.0.0.1/a79.htm?wlanuserip=127.0.0.1&wlanacip=10.0.0.1"}},
          ""),
      "宿舍区认证成功");
}

void BM_StaffLogin(benchmark::State& state) {
  run(state,
      FakeReply::response(302, {{"Location", "https://portal.test/srun_portal_pc?ac_id=1"}}, ""),
      "教工区认证成功");
}

// SetIterationTime() counts only with UseManualTime().
BENCHMARK(BM_DormitoryLogin)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaffLogin)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvo::reconnect
