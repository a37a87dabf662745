/*
 * Tests the instance pipe and the instance lock across two real processes. The parent tests start
 * this same executable again, with a filter that picks one InstancePipeChild test and an
 * environment variable that tells it to act. The child prints its outcome on the console, and the
 * parent searches the captured output for it. In a run without the variable the child tests skip
 * themselves.
 */
#include "platform/instance_pipe.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_modes.h"
#include "child_process.h"
#include "platform/console.h"
#include "platform/instance_lock.h"

namespace tarvo::platform::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex_of(const Bytes& bytes) {
  return hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The coroutine owns its copy of the bytes, so the buffer stays alive across suspensions, while
// the pipe is only referenced and must outlive it. One write may take only part of the data, so
// the loop goes on from `done`. An error is thrown and surfaces at the future's get().
asio::awaitable<void> write_all(PipeStream& pipe, Bytes bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = co_await pipe.write_some(std::span(bytes).subspan(done));
    if (!n) throw std::runtime_error(n.error().full_form());
    done += *n;
  }
}

// Reads until `count` bytes came or the peer closed.
asio::awaitable<Bytes> read_up_to(PipeStream& pipe, std::size_t count) {
  Bytes out;
  std::array<std::uint8_t, 256> buf{};
  while (out.size() < count) {
    auto n = co_await pipe.read_some(buf);
    if (!n) throw std::runtime_error(n.error().full_form());
    if (*n == 0) break;
    // Whatever the read brought is kept, so the result can be longer than `count`; it is shorter
    // only if the peer closed first.
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  co_return out;
}

// Runs one of the child tests below in a new process of this executable.
ChildRun run_child(const wchar_t* test, const char* mode) {
  // Set in this process because the child reads it from the environment it inherits.
  _putenv_s("TARVO_PIPE_CHILD", mode);
  ChildRun run = run_self(std::wstring(L"--gtest_filter=InstancePipeChild.") + test);
  _putenv_s("TARVO_PIPE_CHILD", "");
  return run;
}

// Wine's ntdll exports this function and the one of Windows does not.
bool running_under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool child_mode(const char* mode) {
  const char* v = std::getenv("TARVO_PIPE_CHILD");
  return v && std::string(v) == mode;
}

// The second process of the tests below, started with TARVO_PIPE_CHILD set.
TEST(InstancePipeChild, Client) {
  if (!child_mode("client")) GTEST_SKIP() << "run by InstancePipe.TwoProcesses";
  asio::io_context io;
  auto future = asio::co_spawn(
      io,
      []() -> asio::awaitable<std::string> {
        const auto ex = co_await asio::this_coro::executor;
        std::optional<PipeStream> pipe;
        // Tries up to 500 times with 10 ms pauses, about 5 seconds in all. A missing or busy pipe
        // is worth another try; other errors end the child at once.
        for (int i = 0; i < 500 && !pipe; ++i) {
          auto r = open_pipe_client(ex);
          if (r)
            pipe.emplace(std::move(r).value());
          else if (r.error().io_kind() != IoKind::NotFound && !is_pipe_busy(r.error()))
            co_return "open failed: " + r.error().full_form();
          else {
            asio::steady_timer t(ex, std::chrono::milliseconds(10));
            co_await t.async_wait(asio::use_awaitable);
          }
        }
        if (!pipe) co_return std::string("no server");
        auto grant = grant_server_foreground(*pipe);
        if (!grant) co_return "no server process: " + grant.error().full_form();
        Bytes request{0, 0, 0, 2, 2, 0};
        co_await write_all(*pipe, std::move(request));
        auto reply = co_await read_up_to(*pipe, 6);
        // Returning destroys the pipe, and that close is what the server's last read waits for.
        co_return "reply " + hex_of(reply);
      }(),
      asio::use_future);
  io.run();
  console_println("child: " + future.get());
}

TEST(InstancePipeChild, Lock) {
  if (!child_mode("lock")) GTEST_SKIP() << "run by InstancePipe.MutexAcrossProcesses";
  auto lock = InstanceLock::try_acquire();
  // Two questions are asked of the result: the outer check is that the call worked, the inner one
  // whether this process got the lock.
  ASSERT_TRUE(lock);
  console_println(*lock ? "child: acquired" : "child: taken");
}

TEST(InstancePipe, MutexAcrossProcesses) {
  {
    auto lock = InstanceLock::try_acquire();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(*lock);
    // The child runs while `lock` is still in scope, so it must find it taken.
    const auto run = run_child(L"Lock", "lock");
    EXPECT_NE(run.output.find("child: taken"), std::string::npos) << run.output;
  }
  // The block's end has released the lock, so the same child now gets it.
  const auto run = run_child(L"Lock", "lock");
  EXPECT_NE(run.output.find("child: acquired"), std::string::npos) << run.output;
}

TEST(InstancePipe, TwoProcesses) {
  asio::io_context io;
  auto server = PipeServer::bind(io.get_executor());
  ASSERT_TRUE(server) << server.error().full_form();
  // Only one server may own the name. Wine does not refuse a second first instance.
  if (!running_under_wine()) {
    auto second = PipeServer::bind(io.get_executor());
    EXPECT_FALSE(second);
  }

  // The server is passed as a parameter and not captured, since the closure is gone after this
  // statement while the coroutine still runs.
  auto served = asio::co_spawn(
      io,
      [](PipeServer& server) -> asio::awaitable<std::string> {
        auto pipe = co_await server.accept();
        if (!pipe) co_return "accept failed: " + pipe.error().full_form();
        auto request = co_await read_up_to(*pipe, 6);
        Bytes reply{0, 0, 0, 2, 0, 0};
        co_await write_all(*pipe, std::move(reply));
        // The client closing its end reads as the end of the stream, not as an error.
        auto rest = co_await read_up_to(*pipe, 1);
        co_return hex_of(request) + (rest.empty() ? " then closed" : " then more");
      }(*server),
      asio::use_future);
  // The guard keeps run() going on the other thread while this one blocks on the child. It must be
  // reset before the join, or run() would not return.
  auto work = asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });

  const auto run = run_child(L"Client", "client");
  const std::string server_saw = served.get();
  work.reset();
  server->close();
  runner.join();
  EXPECT_NE(run.output.find("child: reply 000000020000"), std::string::npos) << run.output;
  EXPECT_EQ(server_saw, "000000020200 then closed");

  // With the server gone the name is free and a client finds nothing.
  asio::io_context io2;
  auto none = open_pipe_client(io2.get_executor());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().io_kind(), IoKind::NotFound);
}

}  // namespace
}  // namespace tarvo::platform::test
