#pragma once

// A blocking client of the running instance's socket that writes its bytes by hand: for tests
// that send what the program's own client never sends, or that stay connected.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tarvo::test_support {

class RawIpcClient {
 public:
  explicit RawIpcClient(const std::filesystem::path& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  RawIpcClient(RawIpcClient&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}
  RawIpcClient(const RawIpcClient&) = delete;
  RawIpcClient& operator=(const RawIpcClient&) = delete;
  ~RawIpcClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool connected() const { return connected_; }
  bool send(const std::vector<std::uint8_t>& bytes) { return send_bytes(bytes); }
  // One frame: the payload's length in four bytes, most significant first, then the payload.
  bool send_frame(std::span<const std::uint8_t> payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    const std::array<std::uint8_t, 4> length{
        static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
        static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    return send_bytes(length) && send_bytes(payload);
  }
  // The payload of the next frame; nothing when the stream ends or fails first, or when the
  // whole frame has not come within `limit`.
  std::optional<std::vector<std::uint8_t>> read_frame(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<std::uint8_t, 4> length{};
    if (!read_exact(length, deadline)) return std::nullopt;
    std::vector<std::uint8_t> payload((std::size_t{length[0]} << 24) |
                                      (std::size_t{length[1]} << 16) |
                                      (std::size_t{length[2]} << 8) | std::size_t{length[3]});
    if (!read_exact(payload, deadline)) return std::nullopt;
    return payload;
  }
  // Ends the request and waits for the server to close its end; its reply is dropped.
  bool finish() {
    ::shutdown(fd_, SHUT_WR);
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n == 0) return true;
      if (n < 0) return false;
    }
  }

 private:
  bool send_bytes(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool read_exact(std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline) {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
        return false;
      const ssize_t n = ::recv(fd_, buffer.data() + done, buffer.size() - done, 0);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
  bool connected_ = false;
};

}  // namespace tarvo::test_support
