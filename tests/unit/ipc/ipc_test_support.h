#pragma once

#include "support/log_capture.h"

// Shared by the instance-messaging and launch tests: a private runtime directory, a way to
// drive coroutines to their end, and the log records made meanwhile.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/queue.h"
#include "logging/log.h"
#include "platform/instance_pipe.h"

namespace tarvo::test {

// Points the channel at a fresh 0700 directory for the life of the object.
class RuntimeDirScope {
 public:
  RuntimeDirScope() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-ipc-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::chmod(path_.c_str(), 0700);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeDirScope() {
    if (old_)
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  RuntimeDirScope(const RuntimeDirScope&) = delete;
  RuntimeDirScope& operator=(const RuntimeDirScope&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path socket_path() const { return path_ / "io.dessa.tarvo"; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

// Lets a value without a default take part in Asio's spawns and races.
template <class T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> task) {
  co_return co_await std::move(task);
}

// Runs `io` on this thread until `task` has finished; what it threw is thrown here.
template <class T>
T drive(asio::io_context& io, asio::awaitable<T> task,
        std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto wait = [&](auto future) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (io.stopped()) io.restart();
      io.run_one_for(std::chrono::milliseconds(10));
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("task hung");
    }
    return future.get();
  };
  if constexpr (std::is_void_v<T>) {
    wait(asio::co_spawn(io, std::move(task), asio::use_future));
  } else {
    return std::move(*wait(asio::co_spawn(io, as_optional(std::move(task)), asio::use_future)));
  }
}

struct PipePair {
  platform::PipeServer server;
  platform::PipeStream client;
  platform::PipeStream served;
};

// A server on the channel with one client connected to it.
inline asio::awaitable<PipePair> connected_pair() {
  const auto ex = co_await asio::this_coro::executor;
  auto server = platform::PipeServer::bind(ex);
  if (!server) throw std::runtime_error(server.error().full_form());
  auto client = platform::open_pipe_client(ex);
  if (!client) throw std::runtime_error(client.error().full_form());
  auto served = co_await server->accept();
  if (!served) throw std::runtime_error(served.error().full_form());
  co_return PipePair{std::move(server).value(), std::move(client).value(),
                     std::move(served).value()};
}

// Writes every byte or throws.
inline asio::awaitable<void> write_raw(platform::PipeStream& pipe,
                                       std::vector<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = co_await pipe.write_some(std::span(bytes).subspan(done));
    if (!n) throw std::runtime_error(n.error().full_form());
    done += *n;
  }
}

// Everything until the peer closes.
inline asio::awaitable<std::vector<std::uint8_t>> read_to_end(platform::PipeStream& pipe) {
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 4096> buf{};
  for (;;) {
    auto n = co_await pipe.read_some(buf);
    if (!n) throw std::runtime_error(n.error().full_form());
    if (*n == 0) co_return out;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

using tarvo::test_support::take_log_records;

}  // namespace tarvo::test
