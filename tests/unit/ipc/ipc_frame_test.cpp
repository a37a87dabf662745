/*
 * Checks the framing layer of the IPC channel: a four-byte length, then the payload. The stream
 * tests open a real connected pair on a private runtime directory, put raw bytes on one end and
 * use the frame functions on the other, while drive runs the coroutine on io_ and rethrows what it
 * threw. Failures inside coroutines are thrown or followed by co_return, because the plain return
 * in gtest's ASSERT macros does not compile there. The last two tests replace the socket with a
 * small in-memory stream to control how much a write takes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <asio/experimental/awaitable_operators.hpp>

#include "ipc/ipc_stream.h"
#include "ipc_test_support.h"

namespace tarvo::ipc {
namespace {

using test::connected_pair;
using test::drive;
using test::write_raw;
using namespace asio::experimental::awaitable_operators;

// dir_ is declared before io_, so the directory and the environment variable outlive the
// io_context and the coroutine frames it may still hold.
class IpcFrame : public testing::Test {
 protected:
  test::RuntimeDirScope dir_;
  asio::io_context io_;
};

TEST_F(IpcFrame, WritesTheLengthBigEndianThenThePayload) {
  auto bytes = drive(io_, []() -> asio::awaitable<Bytes> {
    auto pair = co_await connected_pair();
    const Bytes payload{0x01, 0x03, 0x61, 0x62, 0x63};
    auto s = co_await write_ipc_frame(pair.served, payload);
    if (!s) throw std::runtime_error(s.error().full_form());
    // read_to_end collects bytes until the peer closes, so without this close it would wait until
    // drive gives up.
    pair.served.close();
    co_return co_await test::read_to_end(pair.client);
  }());
  // The length of 5 counts the payload alone, not its own four bytes.
  EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x61, 0x62, 0x63}));
}

TEST_F(IpcFrame, ReadsAFrameOfExactlyTheLimit) {
  auto size = drive(io_, []() -> asio::awaitable<std::size_t> {
    auto pair = co_await connected_pair();
    // 0x00800000 is 8,388,608, which is kMaxIpcPayload.
    Bytes wire{0x00, 0x80, 0x00, 0x00};
    wire.resize(4 + kMaxIpcPayload, 0x5A);
    // Written alongside, as the frame is larger than the socket's buffers.
    auto frame = co_await (read_ipc_frame(pair.served) && write_raw(pair.client, std::move(wire)));
    if (!frame) throw std::runtime_error(frame.error().full_form());
    if ((*frame)[kMaxIpcPayload - 1] != 0x5A) throw std::runtime_error("payload differs");
    co_return frame->size();
  }());
  EXPECT_EQ(size, kMaxIpcPayload);
}

TEST_F(IpcFrame, RefusesALengthOverTheLimitWithoutReadingFurther) {
  drive(io_, []() -> asio::awaitable<void> {
    auto pair = co_await connected_pair();
    // The length is one above the limit, and 0x77 is a marker behind it.
    Bytes wire{0x00, 0x80, 0x00, 0x01, 0x77};
    co_await write_raw(pair.client, std::move(wire));
    auto frame = co_await read_ipc_frame(pair.served);
    EXPECT_FALSE(frame);
    if (frame) co_return;
    EXPECT_EQ(frame.error().io_kind(), IoKind::InvalidData);
    EXPECT_EQ(frame.error().full_form(), "IPC frame is too large");
    std::array<std::uint8_t, 8> next{};
    // Finding just the marker here shows that the refused read consumed the four length bytes and
    // nothing more.
    auto n = co_await pair.served.read_some(next);
    if (!n) throw std::runtime_error(n.error().full_form());
    EXPECT_EQ(*n, 1u);
    EXPECT_EQ(next[0], 0x77);
  }());
}

struct EarlyEnd {
  Bytes wire;
  std::string text;
};

class IpcFrameEnd : public IpcFrame, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(IpcFrameEnd, IsAnUnexpectedEnd) {
  auto error = drive(io_, [](Bytes wire) -> asio::awaitable<std::optional<AppError>> {
    auto pair = co_await connected_pair();
    co_await write_raw(pair.client, std::move(wire));
    pair.client.close();
    auto frame = co_await read_ipc_frame(pair.served);
    if (frame) throw std::runtime_error("a frame was read");
    co_return std::move(frame).error();
  }(GetParam().wire));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->io_kind(), IoKind::UnexpectedEof);
  EXPECT_EQ(error->full_form(), GetParam().text);
}

// An end before or inside the length gives one text; an end inside the payload, here one byte of
// an announced three, gives the other.
INSTANTIATE_TEST_SUITE_P(Streams, IpcFrameEnd,
                         testing::Values(EarlyEnd{{}, "unexpected end of file"},
                                         EarlyEnd{{0x00, 0x00}, "unexpected end of file"},
                                         EarlyEnd{{0x00, 0x00, 0x00, 0x03, 0x01}, "early eof"}));

TEST_F(IpcFrame, TimeLimitGivesTimedOut) {
  auto error = drive(io_, []() -> asio::awaitable<std::optional<AppError>> {
    auto pair = co_await connected_pair();
    // The client stays open and silent, so nothing but the time limit can end this read.
    auto frame =
        co_await ipc_io_timeout(read_ipc_frame(pair.served), std::chrono::milliseconds(30));
    if (frame) throw std::runtime_error("a frame was read");
    co_return std::move(frame).error();
  }());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->io_kind(), IoKind::TimedOut);
}

// A stream that stops taking bytes after `room` of them, without failing.
struct FillingStream {
  asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> data) {
    // At most two bytes go per call: with room for 5 and 7 bytes offered, the calls take 2, 2, 1
    // and then 0.
    const std::size_t n = std::min<std::size_t>({data.size(), room, 2});
    taken.insert(taken.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    room -= n;
    co_return n;
  }
  std::size_t room;
  Bytes taken;
};

TEST_F(IpcFrame, AWriteThatTakesNothingIsWriteZero) {
  FillingStream stream{5, {}};
  const Bytes data{1, 2, 3, 4, 5, 6, 7};
  auto status = drive(io_, write_all(stream, data));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().io_kind(), IoKind::WriteZero);
  EXPECT_EQ(status.error().full_form(), "failed to write whole buffer");
  EXPECT_EQ(stream.taken, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(IpcFrame, ShortWritesAreRepeatedUntilEverythingIsTaken) {
  // Room for exactly the 7 bytes, taken as 2, 2, 2 and 1, so write_all must stop without a further
  // call that would take 0.
  FillingStream stream{7, {}};
  const Bytes data{1, 2, 3, 4, 5, 6, 7};
  auto status = drive(io_, write_all(stream, data));
  EXPECT_TRUE(status);
  EXPECT_EQ(stream.taken, data);
}

}  // namespace
}  // namespace tarvo::ipc
