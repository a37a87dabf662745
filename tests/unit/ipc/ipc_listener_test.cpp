/*
 * Exercises the IPC server together with the real client over a socket in a private runtime
 * directory. A typical test starts a server with a handler map, sends requests from the same
 * io_context and awaits shutdown before its coroutine ends. Around that path the tests vary what
 * lies at the socket's path beforehand, how many clients come at once, and how accepting and
 * binding fail. The failures come from a replacement binder, which shares a plan object with the
 * test so that the attempts can be examined afterwards.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <atomic>
#include <filesystem>
#include <cstring>
#include <iterator>
#include <functional>
#include <fstream>

#include "core/timers.h"
#include "ipc/ipc_client.h"
#include "ipc/ipc_server.h"
#include "ipc_test_support.h"

namespace tarvo::ipc {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using test::drive;

// The two limits add up to 7 s, below the 10 s after which drive reports a hung task, so a stuck
// exchange shows up as a failed request first.
IpcClientLimits quick_client() {
  IpcClientLimits l;
  l.open = 2s;
  l.read = 5s;
  return l;
}

// The coroutine reads `response` from the closure and not from its own frame, so the stored
// handler must outlive the call. The answer is copied out, which lets one handler serve repeated
// requests.
IpcHandler answering(IpcResponse response) {
  return [response](Bytes) -> asio::awaitable<IpcResponse> { co_return response; };
}

class IpcListener : public testing::Test {
 protected:
  // Takes away records left by earlier tests, so that a test which counts records sees its own.
  void SetUp() override { test::take_log_records(); }
  test::RuntimeDirScope dir_;
  asio::io_context io_;
};

TEST_F(IpcListener, ServesClientsUntilShutdownThenGivesTheNameUp) {
  drive(io_, [this]() -> asio::awaitable<void> {
    IpcHandlerMap map;
    map[IpcCommand::Activate] = answering(IpcResponse::ok());
    map[IpcCommand::Execute] = answering(IpcResponse::err("主进程正在退出"));
    auto server = IpcServer::start(co_await asio::this_coro::executor, std::move(map));
    if (!server) throw std::runtime_error(server.error().full_form());
    auto a = co_await send_ipc_request(IpcCommand::Activate, quick_client());
    auto e = co_await send_ipc_request(IpcCommand::Execute, quick_client());
    EXPECT_TRUE(a && a->is_ok());
    // An Err answer is an answer, not a failure of the exchange.
    EXPECT_TRUE(e && !e->is_ok());
    const auto start = Clock::now();
    co_await server->shutdown();
    // A repeated shutdown has to return as well, and both together must stay under the 500 ms
    // checked below.
    co_await server->shutdown();
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_FALSE(std::filesystem::exists(dir_.socket_path()));
  }());
}

// Only the lock holder starts a server, so whatever it finds at the socket's path goes; a link
// goes as itself. A squatter's listener would take a client and never answer it.
TEST_F(IpcListener, TakesThePathFromWhateverIsThere) {
  const std::filesystem::path outside = dir_.path() / "outside";
  // Filled in by the last case through its reference capture, and kept open until the loop is over
  // so that the listener is live while the server takes its path.
  int squatter = -1;
  const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>>
      cases = {
          {"regular file", [](const auto& p) { std::ofstream(p) << "squatter"; }},
          {"link to a file", [&](const auto& p) { std::filesystem::create_symlink(outside, p); }},
          {"dangling link",
           [&](const auto& p) { std::filesystem::create_symlink(dir_.path() / "nowhere", p); }},
          {"empty directory", [](const auto& p) { std::filesystem::create_directory(p); }},
          {"listener of a process without the lock",
           [&](const auto& p) {
             squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strcpy(addr.sun_path, p.c_str());
             // A failed ASSERT here leaves this lambda, not the test, which would go on to start
             // the server.
             ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ASSERT_EQ(::listen(squatter, 4), 0);
           }},
      };
  for (const auto& [name, plant] : cases) {
    SCOPED_TRACE(name);
    // Opening truncates, so each case starts with the same content, whatever the case before did
    // to the file.
    std::ofstream(outside) << "theirs";
    plant(dir_.socket_path());
    drive(io_, []() -> asio::awaitable<void> {
      IpcHandlerMap map;
      map[IpcCommand::Activate] = answering(IpcResponse::ok());
      auto server = IpcServer::start(co_await asio::this_coro::executor, std::move(map));
      EXPECT_TRUE(server) << (server ? "" : server.error().full_form());
      if (!server) co_return;
      auto a = co_await send_ipc_request(IpcCommand::Activate, quick_client());
      EXPECT_TRUE(a && a->is_ok());
      co_await server->shutdown();
    }());
    // symlink_status looks at the link itself. A plain exists on the path would follow a leftover
    // dangling link and report that nothing is there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_.socket_path())));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    // Nothing may have been created through the dangling link either.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nowhere"));
  }
  // It listened all along; nobody came to it.
  ::close(squatter);
}

TEST_F(IpcListener, AFullDirectoryAtThePathIsAnError) {
  std::filesystem::create_directory(dir_.socket_path());
  std::ofstream(dir_.socket_path() / "inside") << "kept";
  drive(io_, []() -> asio::awaitable<void> {
    auto server = IpcServer::start(co_await asio::this_coro::executor, {});
    EXPECT_FALSE(server);
    if (!server) {
      // An empty directory is cleared away in the test above, but one with content makes the
      // removal fail, and start hands that system error on.
      EXPECT_EQ(server.error().os_code(), ENOTEMPTY);
    }
  }());
  EXPECT_TRUE(std::filesystem::exists(dir_.socket_path() / "inside"));
}

TEST_F(IpcListener, TakesOverTheSocketFileOfAServerThatIsGone) {
  // What a killed instance leaves: a socket file nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, dir_.socket_path().c_str());
  // bind creates the socket file, and closing the descriptor does not remove it; the ASSERT below
  // confirms that the leftover is in place.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(dir_.socket_path()));

  drive(io_, []() -> asio::awaitable<void> {
    IpcHandlerMap map;
    map[IpcCommand::Activate] = answering(IpcResponse::ok());
    auto server = IpcServer::start(co_await asio::this_coro::executor, std::move(map));
    EXPECT_TRUE(server);
    if (!server) co_return;
    auto a = co_await send_ipc_request(IpcCommand::Activate, quick_client());
    EXPECT_TRUE(a && a->is_ok());
    co_await server->shutdown();
  }());
  // Taking over must leave the directory at 0700, the mode RuntimeDirScope gave it.
  EXPECT_EQ(std::filesystem::status(dir_.path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(IpcListener, NeverRunsMoreConnectionsThanTheLimitAndServesThemAll) {
  auto running = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  IpcHandlerMap map;
  map[IpcCommand::Activate] = [running, most](Bytes) -> asio::awaitable<IpcResponse> {
    const int now = ++*running;
    int seen = *most;
    // Raises the maximum without losing a concurrent update: a failed exchange reloads `seen`.
    // With now = 5 and seen = 3 it tries to store 5; if another handler has stored 6 meanwhile, 5
    // > 6 is false and the loop ends.
    while (now > seen && !most->compare_exchange_weak(seen, now)) {
    }
    // Holds the connection long enough for others to overlap with it; without the pause the
    // maximum might stay at 1.
    co_await sleep(50ms);
    --*running;
    co_return IpcResponse::ok();
  };
  const int served = drive(io_, [](IpcHandlerMap map) -> asio::awaitable<int> {
    auto server = IpcServer::start(co_await asio::this_coro::executor, std::move(map));
    if (!server) throw std::runtime_error(server.error().full_form());
    std::atomic<int> ok = 0;
    // The closure and `ok` live in this coroutine's frame and the client tasks refer to both, so
    // the tasks have to be awaited before the frame ends.
    auto client = [&ok]() -> asio::awaitable<void> {
      auto r = co_await send_ipc_request(IpcCommand::Activate, quick_client());
      if (r && r->is_ok()) ++ok;
    };
    auto ex = co_await asio::this_coro::executor;
    std::vector<TaskHandle<void>> clients;
    // 40 clients against a limit of 32 leave at least 8 waiting for a free place, and these must
    // be served too.
    for (int i = 0; i < 40; ++i) clients.push_back(spawn_task(ex, client()));
    for (auto& c : clients) co_await c.wait_finished();
    co_await server->shutdown();
    co_return ok.load();
  }(std::move(map)));
  EXPECT_EQ(served, 40);
  EXPECT_LE(most->load(), 32);
  // The upper bound alone would also hold for a server that takes one connection at a time.
  EXPECT_GE(most->load(), 2);
}

TEST_F(IpcListener, StopAbortsASilentConnectionAfterTheDrain) {
  IpcListenerLimits limits;
  limits.drain = 100ms;
  drive(io_, [](IpcListenerLimits limits) -> asio::awaitable<void> {
    const auto ex = co_await asio::this_coro::executor;
    auto server = IpcServer::start(ex, {}, limits);
    if (!server) throw std::runtime_error(server.error().full_form());
    // Connects but sends no byte, so the server's side is left waiting for a frame.
    auto silent = platform::open_pipe_client(ex);
    if (!silent) throw std::runtime_error(silent.error().full_form());
    // Gives the server time to accept the connection before the stop begins.
    co_await sleep(20ms);
    const auto start = Clock::now();
    co_await server->shutdown();
    const auto took = Clock::now() - start;
    // The silent connection gets the full drain time and is then cut off, well before a second has
    // passed.
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 1s);
    // The aborted connection closed its end.
    auto rest = co_await test::read_to_end(*silent);
    EXPECT_TRUE(rest.empty());
  }(limits));
}

// The pipe ends of the fault test: the first end fails its accept once, then binding fails
// three times before the real one.
struct FaultPlan {
  std::vector<Clock::time_point> bind_attempts;
  // The first bind does not count against this, as the binder returns a FailingPipe before it
  // reaches the countdown.
  int bind_failures_left = 3;
};

// Holds no socket, so close has nothing to release. accept fails at once, which sends the listener
// straight into rebinding.
class FailingPipe final : public ListeningPipe {
 public:
  asio::awaitable<Result<platform::PipeStream>> accept() override {
    co_return AppError::os(EMFILE);
  }
  void close() override {}
};

// Call 1 yields the FailingPipe, calls 2 to 4 fail with EADDRINUSE as the countdown goes from 3 to
// 0, and call 5 binds the real pipe. Each call records its time first, failed ones included.
BindPipe faulty_binder(std::shared_ptr<FaultPlan> plan) {
  return [plan](const asio::any_io_executor& ex) -> Result<std::unique_ptr<ListeningPipe>> {
    plan->bind_attempts.push_back(Clock::now());
    if (plan->bind_attempts.size() == 1) return std::unique_ptr<ListeningPipe>(new FailingPipe);
    if (plan->bind_failures_left-- > 0) return AppError::os(EADDRINUSE);
    return platform_pipe_binder()(ex);
  };
}

TEST_F(IpcListener, RebindsWithDoublingPausesAndLogsOnlyThreeRecords) {
  IpcListenerLimits limits;
  limits.rebind_first_pause = 20ms;
  limits.rebind_max_pause = 160ms;
  auto plan = std::make_shared<FaultPlan>();
  drive(io_,
        [](IpcListenerLimits limits, std::shared_ptr<FaultPlan> plan) -> asio::awaitable<void> {
          IpcHandlerMap map;
          map[IpcCommand::Activate] = answering(IpcResponse::ok());
          auto server = IpcServer::start(co_await asio::this_coro::executor, std::move(map), limits,
                                         faulty_binder(plan));
          if (!server) throw std::runtime_error(server.error().full_form());
          // No real socket exists yet when this is sent. The client's open limit of 2 s has to
          // outlast the pauses of 20 + 40 + 80 + 160 = 300 ms.
          auto a = co_await send_ipc_request(IpcCommand::Activate, quick_client());
          EXPECT_TRUE(a && a->is_ok());
          co_await server->shutdown();
        }(limits, plan));

  ASSERT_EQ(plan->bind_attempts.size(), 5u);
  // Lower bounds for the gaps between attempts, since a timer may fire late but not early. The
  // last one equals the configured maximum.
  const std::chrono::milliseconds pauses[] = {20ms, 40ms, 80ms, 160ms};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_GE(plan->bind_attempts[i + 1] - plan->bind_attempts[i], pauses[i]) << i;

  const auto logs = test::take_log_records();
  // Four failures, one accept and three binds, lead to two error records; the third record reports
  // the recovery.
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0].message.str(), "进程间监听失败，将重新绑定");
  EXPECT_EQ(logs[0].level, LogLevel::Error);
  // 24 is EMFILE on Linux, so the first record carries the error of the failed accept.
  EXPECT_NE(logs[0].detail.str().find("os error 24"), std::string::npos);
  EXPECT_EQ(logs[1].message.str(), "进程间监听仍不可用");
  EXPECT_EQ(logs[1].level, LogLevel::Error);
  EXPECT_EQ(logs[2].message.str(), "已恢复进程间监听");
  EXPECT_EQ(logs[2].level, LogLevel::Info);
  EXPECT_TRUE(logs[2].detail.str().empty());
  for (const auto& l : logs) EXPECT_EQ(l.source_file.str(), "src\\ipc\\listener");
}

TEST_F(IpcListener, StopDuringARebindPauseEndsWithoutAnotherAttempt) {
  IpcListenerLimits limits;
  limits.rebind_first_pause = 5s;
  auto plan = std::make_shared<FaultPlan>();
  drive(io_,
        [](IpcListenerLimits limits, std::shared_ptr<FaultPlan> plan) -> asio::awaitable<void> {
          auto server =
              IpcServer::start(co_await asio::this_coro::executor, {}, limits, faulty_binder(plan));
          if (!server) throw std::runtime_error(server.error().full_form());
          // Time for the accept to fail and the 5 s pause to begin, so that the shutdown falls
          // inside it.
          co_await sleep(50ms);
          const auto start = Clock::now();
          co_await server->shutdown();
          EXPECT_LT(Clock::now() - start, 1s);
        }(limits, plan));
  // The one attempt is the bind made by start; the interrupted pause must not lead to another.
  EXPECT_EQ(plan->bind_attempts.size(), 1u);
}

}  // namespace
}  // namespace tarvo::ipc
