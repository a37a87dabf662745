// Frames on the instance pipe: of whatever a client writes before it hangs up, the server reads
// a frame only when the length it names is within bounds and all of its bytes came, and the
// frame is exactly those bytes.

#include "fuzz_target.h"
#include "ipc/ipc_stream.h"
#include "platform/instance_pipe.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

using namespace tarvo;

// One server on a channel of its own for the whole run; each input is one client. The channel's
// directory goes when the run ends.
struct Channel {
  Channel() : dir((std::filesystem::temp_directory_path() / "tarvo-fuzz-XXXXXX").string()) {
    if (!::mkdtemp(dir.data())) fuzz::fail("mkdtemp", __FILE__, __LINE__);
    ::chmod(dir.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    auto bound = platform::PipeServer::bind(io.get_executor());
    TARVO_FUZZ_CHECK(bound.ok());
    server.emplace(std::move(bound).value());
  }
  ~Channel() {
    server.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  asio::io_context io;
  std::optional<platform::PipeServer> server;
};

template <class T>
T run(asio::io_context& io, asio::awaitable<T> task) {
  std::optional<T> out;
  asio::co_spawn(
      io,
      [&out, t = std::move(task)]() mutable -> asio::awaitable<void> {
        T value = co_await std::move(t);
        out.emplace(std::move(value));
      },
      asio::detached);
  io.restart();
  while (!out) io.run_one();
  return std::move(*out);
}

asio::awaitable<Status> write_all(platform::PipeStream& pipe, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto wrote = co_await pipe.write_some(bytes);
    if (!wrote) co_return std::move(wrote).error();
    bytes = bytes.subspan(*wrote);
  }
  co_return Status();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Channel channel;
  auto client = platform::open_pipe_client(channel.io.get_executor());
  TARVO_FUZZ_CHECK(client.ok());
  auto served = run(channel.io, channel.server->accept());
  TARVO_FUZZ_CHECK(served.ok());
  const auto input = fuzz::bytes(data, size);
  const Status wrote = run(channel.io, write_all(*client, input));
  TARVO_FUZZ_CHECK(wrote.ok());
  client->close();
  const Result<ipc::Bytes> frame = run(channel.io, ipc::read_ipc_frame(*served));

  std::optional<std::size_t> named;
  if (size >= 4) {
    named = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
            (std::size_t{data[2]} << 8) | std::size_t{data[3]};
  }
  const bool whole = named && *named <= ipc::kMaxIpcPayload && size - 4 >= *named;
  TARVO_FUZZ_CHECK(frame.ok() == whole);
  if (whole) TARVO_FUZZ_CHECK(frame.value() == ipc::Bytes(data + 4, data + 4 + *named));
  return 0;
}
