/*
 * Drives send_ipc_request against small servers that each behave in one chosen way. A shared
 * helper binds the server first, then runs the client and one accepted connection side by side
 * until both finish. What the server does to the pipe decides the expected IoKind: a close is
 * UnexpectedEof, silence is TimedOut, and bytes that do not decode are InvalidData. The last test
 * uses a forked process under another user id and a raw socket instead.
 */
#include "ipc/ipc_client.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/experimental/awaitable_operators.hpp>

#include "core/timers.h"
#include "ipc/ipc_stream.h"
#include "ipc_test_support.h"

namespace tarvo::ipc {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using test::drive;

// dir_ is declared first, so it is in place before io_ and destroyed after it, when the context
// has let go of what it still held.
class IpcClient : public testing::Test {
 protected:
  test::RuntimeDirScope dir_;
  asio::io_context io_;
};

IpcClientLimits limits(std::chrono::milliseconds open, std::chrono::milliseconds read = 2s) {
  IpcClientLimits l;
  l.open = open;
  l.read = read;
  return l;
}

TEST_F(IpcClient, NoServerIsNotFoundOnceTheOpenLimitHasPassed) {
  const auto start = Clock::now();
  auto r = drive(io_, send_ipc_request(IpcCommand::Activate, limits(150ms)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::NotFound);
  EXPECT_GE(Clock::now() - start, 150ms);
}

TEST_F(IpcClient, ConnectsToAServerThatAppearsMeanwhile) {
  auto r = drive(io_, []() -> asio::awaitable<Result<IpcResponse>> {
    auto server_side = []() -> asio::awaitable<Bytes> {
      // The client starts looking for the socket at once and must still be trying 100 ms later,
      // well within its 2 s limit.
      co_await sleep(100ms);
      auto server = platform::PipeServer::bind(co_await asio::this_coro::executor);
      if (!server) throw std::runtime_error(server.error().full_form());
      auto pipe = co_await server->accept();
      if (!pipe) throw std::runtime_error(pipe.error().full_form());
      auto frame = co_await read_ipc_frame(*pipe);
      if (!frame) throw std::runtime_error(frame.error().full_form());
      auto reply = encode_ipc_response(IpcResponse::err("主进程正在退出"));
      (void)co_await write_ipc_frame(*pipe, *reply);
      co_return *frame;
    };
    auto [request, response] = co_await (
        server_side() && test::as_optional(send_ipc_request(IpcCommand::Activate, limits(2s))));
    // read_ipc_frame returns the payload without the four length bytes, so only these two remain.
    const Bytes activate{0x02, 0x00};
    EXPECT_EQ(request, activate);
    co_return std::move(*response);
  }());
  ASSERT_TRUE(r) << r.error().full_form();
  // The server's refusal is still a well-formed answer: r holds a value, and the Err sits in its
  // body.
  EXPECT_EQ(std::get<IpcResponse::Err>(r->body).text, "主进程正在退出");
}

// A server that treats each connection with `serve` and sends whatever it returns.
template <class Serve>
Result<IpcResponse> exchange_with(asio::io_context& io, IpcCommand command, Serve serve,
                                  IpcClientLimits client = limits(1s)) {
  // The arguments are passed as coroutine parameters, which live in its frame, instead of
  // captures, which would belong to the temporary lambda.
  return drive(io,
               [](IpcCommand command, Serve serve,
                  IpcClientLimits client) -> asio::awaitable<Result<IpcResponse>> {
                 auto server = platform::PipeServer::bind(co_await asio::this_coro::executor);
                 if (!server) throw std::runtime_error(server.error().full_form());
                 auto server_side = [](platform::PipeServer& server,
                                       Serve serve) -> asio::awaitable<void> {
                   auto pipe = co_await server.accept();
                   if (!pipe) throw std::runtime_error(pipe.error().full_form());
                   co_await serve(*pipe);
                 };
                 // Waits for both sides, so the server, which the inner coroutine holds by
                 // reference, outlives it. If one side throws, the && cancels the other and passes
                 // the exception on.
                 auto response = co_await (test::as_optional(send_ipc_request(command, client)) &&
                                           server_side(*server, std::move(serve)));
                 co_return std::move(*response);
               }(command, std::move(serve), client));
}

TEST_F(IpcClient, ServerClosingWithoutAnswerIsAnUnexpectedEnd) {
  auto r =
      exchange_with(io_, IpcCommand::Execute, [](platform::PipeStream& p) -> asio::awaitable<void> {
        p.close();
        co_return;
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::UnexpectedEof);
}

TEST_F(IpcClient, ServerRejectingWithUnreadBytesStillReadsAsTheEnd) {
  // Closing with the request unread resets the connection on Linux; that is the end too.
  auto r =
      exchange_with(io_, IpcCommand::Execute, [](platform::PipeStream& p) -> asio::awaitable<void> {
        // Gives the client time to write its request, so that it lies unread when the pipe closes.
        co_await sleep(20ms);
        p.close();
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::UnexpectedEof);
}

TEST_F(IpcClient, ServerEndingInsideThePayloadIsEarlyEof) {
  auto r =
      exchange_with(io_, IpcCommand::Execute, [](platform::PipeStream& p) -> asio::awaitable<void> {
        (void)co_await read_ipc_frame(p);
        // The header promises 9 payload bytes and one follows, so the client still waits for 8
        // when the pipe closes.
        Bytes part{0, 0, 0, 9, 0};
        co_await test::write_raw(p, std::move(part));
        p.close();
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::UnexpectedEof);
  EXPECT_EQ(r.error().full_form(), "early eof");
}

TEST_F(IpcClient, AnswerLaterThanTheReadLimitTimesOut) {
  auto r = exchange_with(
      io_, IpcCommand::Execute,
      [](platform::PipeStream& p) -> asio::awaitable<void> {
        (void)co_await read_ipc_frame(p);
        // Keeps the pipe open past the client's 100 ms read limit, so that the limit and not a
        // close ends the wait.
        co_await sleep(300ms);
      },
      limits(1s, 100ms));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::TimedOut);
}

TEST_F(IpcClient, MalformedAnswerIsInvalidData) {
  auto r =
      exchange_with(io_, IpcCommand::Execute, [](platform::PipeStream& p) -> asio::awaitable<void> {
        (void)co_await read_ipc_frame(p);
        // The length of 2 is right and both bytes are there, so the refusal comes from decoding
        // the payload.
        Bytes unknown{0, 0, 0, 2, 0x02, 0x00};
        co_await test::write_raw(p, std::move(unknown));
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::InvalidData);
}

TEST_F(IpcClient, ServerOfAnotherUserIsRefusedAndItsClientsTurnedAway) {
  // Switching to another user needs root; elsewhere the test is skipped, not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to another uid";
  // The test opens the directory and the socket to everyone so that only the peer check
  // stands between the other user and the server.
  auto served = std::make_shared<std::atomic<int>>(0);
  drive(io_,
        [](std::shared_ptr<std::atomic<int>> served, std::string socket) -> asio::awaitable<void> {
          auto server = platform::PipeServer::bind(co_await asio::this_coro::executor);
          if (!server) throw std::runtime_error(server.error().full_form());
          ::chmod(std::filesystem::path(socket).parent_path().c_str(), 0711);
          ::chmod(socket.c_str(), 0666);
          const pid_t child = ::fork();
          // The child leaves through _exit, which skips the exit handlers and buffered output it
          // inherited. Its status tells the parent how far it got: 10 no setuid, 11 no connection,
          // 12 an unexpected reply, 0 closed without one.
          if (child == 0) {
            if (::setuid(65534) != 0) ::_exit(10);
            asio::io_context io;
            // The other user's client: a raw connection is closed at once without a word.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strcpy(addr.sun_path, socket.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
            // A complete Activate request. MSG_NOSIGNAL keeps SIGPIPE from killing the child if
            // the server has already closed.
            const unsigned char request[] = {0, 0, 0, 2, 2, 0};
            (void)::send(fd, request, sizeof request, MSG_NOSIGNAL);
            unsigned char reply[8];
            const ssize_t n = ::read(fd, reply, sizeof reply);
            ::_exit(n <= 0 ? 0 : 12);
          }
          // Finishes only if accept() returns, which a connection from the other user must not
          // cause.
          auto accept_any = [](platform::PipeServer& server,
                               std::shared_ptr<std::atomic<int>> served) -> asio::awaitable<void> {
            auto pipe = co_await server.accept();
            if (pipe) ++*served;
          };
          // Polls, because a blocking waitpid would hold up the thread that has to run accept().
          auto wait_child = [](pid_t child) -> asio::awaitable<int> {
            int status = 0;
            while (::waitpid(child, &status, WNOHANG) == 0) co_await sleep(10ms);
            co_return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          };
          auto outcome = co_await (accept_any(*server, served) || wait_child(child));
          EXPECT_EQ(outcome.index(), 1u);
          if (outcome.index() == 1) {
            EXPECT_EQ(std::get<1>(outcome), 0);
          }
        }(served, dir_.socket_path().string()));
  EXPECT_EQ(served->load(), 0);
}

}  // namespace
}  // namespace tarvo::ipc
