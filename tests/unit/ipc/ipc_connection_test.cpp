/*
 * Exercises serve_ipc_connection over a connected pair: run() plays a scripted client on one end
 * and collects the reply, the Status of the serving coroutine and the time taken. The normal path
 * is to read one request, run its handler under a time limit and the stop watch, write one reply,
 * then wait for the client to close. The tests disturb these steps one at a time. Some problems
 * reach the client as an Err reply, others show only in the Status.
 */
#include "ipc/ipc_connection.h"

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <atomic>

#include "core/timers.h"
#include "ipc/ipc_stream.h"
#include "ipc_test_support.h"

namespace tarvo::ipc {
namespace {

using namespace std::chrono_literals;
using test::drive;
using namespace asio::experimental::awaitable_operators;

IpcConnectionLimits short_limits() {
  IpcConnectionLimits l;
  l.read_request = 200ms;
  l.handler = 200ms;
  l.write = 200ms;
  l.close_wait = 200ms;
  return l;
}

// What the client saw, and how the connection's task ended.
struct Exchange {
  Bytes reply;  // everything up to the server's close
  Status served;
  std::chrono::steady_clock::duration took{};
};

// request is written as raw bytes, length header included, and may be empty for a client that
// stays silent. send_again matters only when close_after_reply is false.
struct Script {
  Bytes request;
  bool close_after_reply = true;
  bool send_again = false;
};

class IpcConnection : public testing::Test {
 protected:
  Exchange run(Script script, IpcHandlerMap handlers = {},
               IpcConnectionLimits limits = short_limits(), bool stop_on = false) {
    auto [stop_tx, stop_rx] = make_watch(stop_on);
    // Kept in the fixture so that the watch stays open during the run and a handler can send the
    // stop itself.
    stop_ = std::move(stop_tx);
    auto map = std::make_shared<const IpcHandlerMap>(std::move(handlers));
    return drive(
        io_,
        [](Script script, std::shared_ptr<const IpcHandlerMap> map, WatchReceiver<bool> stop,
           IpcConnectionLimits limits) -> asio::awaitable<Exchange> {
          const auto start = std::chrono::steady_clock::now();
          auto pair = co_await test::connected_pair();
          auto client = [](platform::PipeStream pipe, Script script) -> asio::awaitable<Bytes> {
            co_await test::write_raw(pipe, script.request);
            if (!script.close_after_reply) {
              auto frame = co_await read_ipc_frame(pipe);
              if (!frame) throw std::runtime_error(frame.error().full_form());
              // Puts back the header that read_ipc_frame strips, for comparison with frame(). Both
              // fill only the low length byte, so they work up to 255 bytes.
              Bytes out{0, 0, 0, static_cast<std::uint8_t>(frame->size())};
              out.insert(out.end(), frame->begin(), frame->end());
              if (script.send_again) co_await test::write_raw(pipe, script.request);
              co_await sleep(400ms);
              co_return out;
            }
            // The pipe is a parameter, so it goes away with this coroutine and closes the client's
            // end right after the frame. The reply here is the payload without its header, and
            // empty if no frame came.
            auto frame = co_await read_ipc_frame(pipe);
            if (!frame) co_return Bytes{};
            co_return *frame;
          };
          auto [served, reply] = co_await (
              serve_ipc_connection(std::move(pair.served), map, std::move(stop), limits) &&
              client(std::move(pair.client), std::move(script)));
          co_return Exchange{std::move(reply), std::move(served),
                             std::chrono::steady_clock::now() - start};
        }(std::move(script), std::move(map), std::move(stop_rx), limits));
  }

  static Bytes frame(Bytes payload) {
    Bytes out{0, 0, 0, static_cast<std::uint8_t>(payload.size())};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }

  // Gives a marker instead of failing, so that the caller's comparison shows what went wrong.
  static std::string err_text(const Bytes& payload) {
    auto r = decode_ipc_response(payload);
    if (!r || r->is_ok()) return "<not an Err>";
    return std::get<IpcResponse::Err>(r->body).text;
  }

  test::RuntimeDirScope dir_;
  asio::io_context io_;
  std::optional<WatchSender<bool>> stop_;
};

// Four length bytes, high byte first, then the command byte and a zero: 0x02 is Activate, 0x01
// Execute.
const Bytes kActivate{0, 0, 0, 2, 0x02, 0x00};
const Bytes kExecute{0, 0, 0, 2, 0x01, 0x00};

// The coroutine reads its captures from the handler object itself, so that object must outlive the
// call; run() holds it in the shared map. The counter must outlive the run too.
IpcHandler answering(IpcResponse response, std::atomic<int>* calls = nullptr) {
  return [response, calls](Bytes) -> asio::awaitable<IpcResponse> {
    if (calls) ++*calls;
    co_return response;
  };
}

TEST_F(IpcConnection, AnswersWithTheHandlersResponse) {
  IpcHandlerMap map;
  map[IpcCommand::Activate] = answering(IpcResponse::ok());
  auto x = run({kActivate}, std::move(map));
  EXPECT_EQ(x.reply, (Bytes{0x00, 0x00}));
  EXPECT_TRUE(x.served);
}

TEST_F(IpcConnection, NamesACommandWithoutHandler) {
  auto x = run({kExecute});
  EXPECT_EQ(err_text(x.reply), "未注册的请求：Execute");
  auto y = run({kActivate});
  EXPECT_EQ(err_text(y.reply), "未注册的请求：Activate");
}

TEST_F(IpcConnection, InvalidRequestsGetNoReply) {
  // An unknown command byte, one byte too many, a length of 0x800001 = 8388609 with a single byte
  // behind it, and a length of zero. The third would end in a timeout if the server waited for the
  // payload.
  for (const Bytes& wire : {Bytes{0, 0, 0, 2, 0x03, 0x00}, Bytes{0, 0, 0, 3, 0x01, 0x00, 0x00},
                            Bytes{0, 0x80, 0, 1, 0x01}, Bytes{0, 0, 0, 0}}) {
    std::atomic<int> calls = 0;
    IpcHandlerMap map;
    map[IpcCommand::Execute] = answering(IpcResponse::ok(), &calls);
    auto x = run({wire}, std::move(map));
    EXPECT_TRUE(x.reply.empty());
    ASSERT_FALSE(x.served);
    EXPECT_EQ(x.served.error().io_kind(), IoKind::InvalidData);
    EXPECT_EQ(calls, 0);
    // Closed at once, not after the time limit.
    EXPECT_LT(x.took, 150ms);
  }
}

TEST_F(IpcConnection, SilentClientIsDroppedAfterTheReadLimit) {
  auto x = run(Script{});
  EXPECT_TRUE(x.reply.empty());
  ASSERT_FALSE(x.served);
  EXPECT_EQ(x.served.error().io_kind(), IoKind::TimedOut);
  EXPECT_GE(x.took, 200ms);
}

TEST_F(IpcConnection, SlowHandlerIsAbandonedWithTimeoutReply) {
  auto released = std::make_shared<std::atomic<bool>>(false);
  IpcHandlerMap map;
  map[IpcCommand::Execute] = [released](Bytes) -> asio::awaitable<IpcResponse> {
    // The destructor sets the flag when the coroutine's locals are destroyed, which proves that
    // the handler was torn down and not left sleeping for 10 s.
    struct Release {
      ~Release() { *flag = true; }
      std::shared_ptr<std::atomic<bool>> flag;
    } release{released};
    co_await sleep(10s);
    co_return IpcResponse::ok();
  };
  auto x = run({kExecute}, std::move(map));
  EXPECT_EQ(err_text(x.reply), "进程间请求超时");
  EXPECT_TRUE(*released);
  EXPECT_LT(x.took, 2s);
}

TEST_F(IpcConnection, StopBeforeTheHandlerNeverCallsIt) {
  std::atomic<int> calls = 0;
  IpcHandlerMap map;
  map[IpcCommand::Activate] = answering(IpcResponse::ok(), &calls);
  auto x = run({kActivate}, std::move(map), short_limits(), true);
  EXPECT_EQ(err_text(x.reply), "主进程正在退出");
  EXPECT_EQ(calls, 0);
}

TEST_F(IpcConnection, StopDuringTheHandlerAnswersAtOnce) {
  auto limits = short_limits();
  // Raised so that the handler limit cannot be what ends the wait within 2 s.
  limits.handler = 10s;
  IpcHandlerMap map;
  map[IpcCommand::Execute] = [this](Bytes) -> asio::awaitable<IpcResponse> {
    stop_->send(true);
    co_await sleep(10s);
    co_return IpcResponse::ok();
  };
  auto x = run({kExecute}, std::move(map), limits);
  EXPECT_EQ(err_text(x.reply), "主进程正在退出");
  EXPECT_LT(x.took, 2s);
}

TEST_F(IpcConnection, OversizedValueIsReplacedByTheLimitReply) {
  IpcHandlerMap map;
  // The value alone fills the limit, so the encoded response, which adds bytes of its own, is over
  // it.
  map[IpcCommand::Execute] = answering(IpcResponse::ok(Bytes(kMaxIpcPayload)));
  auto x = run({kExecute}, std::move(map));
  EXPECT_EQ(err_text(x.reply), "IPC response is too large");
}

TEST_F(IpcConnection, SecondRequestOnOneConnectionEndsTheTask) {
  IpcHandlerMap map;
  map[IpcCommand::Execute] = answering(IpcResponse::ok());
  // The client stays after the reply and sends the request again: the first answer still arrives,
  // but the extra bytes end the task with an error.
  auto x = run({kExecute, false, true}, std::move(map));
  EXPECT_EQ(x.reply, frame({0x00, 0x00}));
  ASSERT_FALSE(x.served);
  EXPECT_EQ(x.served.error().io_kind(), IoKind::InvalidData);
  EXPECT_EQ(x.served.error().full_form(), "unexpected data after IPC request");
}

TEST_F(IpcConnection, ClientThatStaysAfterTheReplyTimesOut) {
  IpcHandlerMap map;
  map[IpcCommand::Execute] = answering(IpcResponse::ok());
  // The client stays for 400 ms without sending, so the 200 ms close_wait runs out first.
  auto x = run({kExecute, false, false}, std::move(map));
  EXPECT_EQ(x.reply, frame({0x00, 0x00}));
  ASSERT_FALSE(x.served);
  EXPECT_EQ(x.served.error().io_kind(), IoKind::TimedOut);
}

}  // namespace
}  // namespace tarvo::ipc
