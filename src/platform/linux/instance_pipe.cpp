/*
 * Carries byte streams between processes of one user over a Unix domain socket in the runtime
 * directory. The server binds the name, waits for connections and accepts them; a client connects
 * to the same name, and both turn their descriptor into a PipeStream through stream_of. Each end
 * checks the other's user id before that. Bind removes whatever has the name, so the instance lock
 * must be held first. Cancelled reads, writes and accepts throw, while other I/O failures come
 * back as results.
 */
#include "platform/instance_pipe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/local/stream_protocol.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/linux/runtime_dir.h"

namespace tarvo::platform {

using Socket = asio::local::stream_protocol::socket;
using Acceptor = asio::local::stream_protocol::acceptor;

class PipeStream::Impl {
 public:
  explicit Impl(Socket s) : socket(std::move(s)) {}
  Socket socket;
};

class PipeServer::Impl {
 public:
  Impl(Acceptor a, std::filesystem::path p, dev_t d, ino_t i)
      : acceptor(std::move(a)), path(std::move(p)), dev(d), ino(i) {}
  Acceptor acceptor;
  std::filesystem::path path;
  // Device and inode of the socket file as bound, by which close recognises its own file.
  dev_t dev;
  ino_t ino;
};

namespace {

AppError errno_error(int err) { return AppError::os(err); }

Result<std::filesystem::path> channel_path() {
  auto dir = linux_detail::instance_runtime_dir();
  if (!dir) return std::move(dir).error();
  auto path = *dir / kInstanceChannelName;
  // sun_path has 108 bytes on Linux and one is kept for the terminator, so a path of 107 bytes
  // passes and one of 108 is refused.
  if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) return errno_error(ENAMETOOLONG);
  return path;
}

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Relies on channel_path having checked the length; the terminator comes from the zeroed
  // structure.
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return addr;
}

// Non-blocking, as asio's asynchronous calls need it and connect would otherwise wait while the
// backlog is full.
int new_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// AF_UNIX connects finish at once; EAGAIN means the listener's backlog is full.
int connect_now(int fd, const sockaddr_un& addr) {
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// The kernel recorded these credentials when the peer called connect or listen, so the peer cannot
// state them itself. A failed query counts as another user.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Takes over `fd` whatever happens: the socket owns it on success and it is closed here on
// failure, so callers must not close it after this call.
Result<PipeStream> stream_of(const asio::any_io_executor& executor, int fd) {
  Socket socket(executor);
  std::error_code ec;
  socket.assign(asio::local::stream_protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    return AppError::os(ec);
  }
  return PipeStream(std::make_unique<PipeStream::Impl>(std::move(socket)));
}

// Only the holder of the instance lock binds, so the name is its own: whatever is there (the
// socket of a killed run, a file, a link, a listener of a process without the lock) goes.
// A link is removed as itself; what it points at stays.
Status take_socket_path(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  // Linux reports EISDIR for a directory and POSIX names EPERM. rmdir then removes it only when it
  // is empty; otherwise bind fails with that error.
  if (errno != EISDIR && errno != EPERM) return errno_error(errno);
  if (::rmdir(path.c_str()) == 0 || errno == ENOENT) return {};
  return errno_error(errno);
}

}  // namespace

PipeStream::PipeStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeStream::PipeStream(PipeStream&& other) noexcept = default;
PipeStream& PipeStream::operator=(PipeStream&& other) noexcept = default;
PipeStream::~PipeStream() = default;

// Zero means that the peer has ended the stream. An empty buffer gives zero as well, so callers
// should pass room for at least one byte, and keep it alive until the await returns.
asio::awaitable<Result<std::size_t>> PipeStream::read_some(std::span<std::uint8_t> buffer) {
  std::error_code ec;
  const std::size_t n = co_await impl_->socket.async_read_some(
      asio::buffer(buffer.data(), buffer.size()), asio::redirect_error(asio::use_awaitable, ec));
  // Cancellation unwinds the calling coroutine, so it cannot be taken for the end of the stream or
  // an I/O error.
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);
  // A peer that closes with our data unread resets the connection instead of ending it.
  if (ec == asio::error::eof || ec == asio::error::connection_reset) co_return std::size_t{0};
  if (ec) co_return AppError::os(ec);
  co_return n;
}

// May send only a part of the data; the caller has to go on from the returned count.
asio::awaitable<Result<std::size_t>> PipeStream::write_some(std::span<const std::uint8_t> data) {
  std::error_code ec;
  const std::size_t n = co_await impl_->socket.async_write_some(
      asio::buffer(data.data(), data.size()), asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);
  if (ec) co_return AppError::os(ec);
  co_return n;
}

// Reads and writes still waiting end with operation_aborted and therefore throw.
void PipeStream::close() {
  std::error_code ec;
  impl_->socket.close(ec);
}

PipeServer::PipeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeServer::PipeServer(PipeServer&& other) noexcept = default;
PipeServer& PipeServer::operator=(PipeServer&& other) noexcept = default;
PipeServer::~PipeServer() {
  // A moved-from server has no impl_, and close would dereference it.
  if (impl_) close();
}

Result<PipeServer> PipeServer::bind(const asio::any_io_executor& executor) {
  auto path = channel_path();
  if (!path) return std::move(path).error();
  if (auto s = take_socket_path(*path); !s) return std::move(s).error();

  const int fd = new_socket();
  if (fd < 0) return errno_error(errno);
  // The errno argument is evaluated before the body runs, so the close in here cannot spoil it.
  auto fail = [fd](int err) {
    ::close(fd);
    return errno_error(err);
  };
  const sockaddr_un addr = address_of(*path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return fail(errno);
  // Before listen, so that nobody gets in under looser permissions.
  struct stat st {};
  if (::chmod(path->c_str(), 0600) != 0 || ::lstat(path->c_str(), &st) != 0 ||
      ::listen(fd, 16) != 0) {
    // Saved before unlink, which may change it.
    const int err = errno;
    ::unlink(path->c_str());
    return fail(err);
  }
  Acceptor acceptor(executor);
  std::error_code ec;
  // The acceptor owns the descriptor only once this succeeds, so the failure branch closes it by
  // hand.
  acceptor.assign(asio::local::stream_protocol(), fd, ec);
  if (ec) {
    ::unlink(path->c_str());
    ::close(fd);
    return AppError::os(ec);
  }
  return PipeServer(std::make_unique<Impl>(std::move(acceptor), *path, st.st_dev, st.st_ino));
}

asio::awaitable<Result<PipeStream>> PipeServer::accept() {
  Acceptor& acceptor = impl_->acceptor;
  for (;;) {
    std::error_code ec;
    // Only waits for readiness; accept4 below does the accepting, which sets both descriptor flags
    // in the same step and leaves the errno values to be sorted here.
    co_await acceptor.async_wait(asio::socket_base::wait_read,
                                 asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) throw std::system_error(ec);
    if (ec) co_return AppError::os(ec);
    const int fd =
        ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      const int err = errno;
      // The client may have gone between the wait and the accept, or a signal came in; none of
      // these concerns the listener, so it waits again.
      if (err == EAGAIN || err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
      co_return errno_error(err);
    }
    // Another user's client is turned away without a word; that is no failure of ours.
    if (!peer_is_this_user(fd)) {
      ::close(fd);
      continue;
    }
    co_return stream_of(acceptor.get_executor(), fd);
  }
}

// A second call returns at once, as after an explicit close followed by the destructor. An accept
// still waiting ends by throwing.
void PipeServer::close() {
  if (!impl_->acceptor.is_open()) return;
  std::error_code ec;
  impl_->acceptor.close(ec);
  // Only our own file: a later server may already have put its socket there.
  struct stat st {};
  if (::lstat(impl_->path.c_str(), &st) == 0 && st.st_dev == impl_->dev && st.st_ino == impl_->ino)
    ::unlink(impl_->path.c_str());
}

Result<PipeStream> open_pipe_client(const asio::any_io_executor& executor) {
  auto path = channel_path();
  if (!path) return std::move(path).error();
  const int fd = new_socket();
  if (fd < 0) return errno_error(errno);
  if (const int err = connect_now(fd, address_of(*path)); err != 0) {
    ::close(fd);
    // This kind and code are the pair that is_pipe_busy tests, so the two must change together.
    if (err == EAGAIN) return AppError::source(os_error_text(err), {}, IoKind::Other, err);
    return errno_error(err);
  }
  // Checked before any data is sent, in case another user's process listens under this name.
  if (!peer_is_this_user(fd)) {
    ::close(fd);
    return errno_error(EACCES);
  }
  return stream_of(executor, fd);
}

bool is_pipe_busy(const AppError& error) {
  return error.io_kind() == IoKind::Other && error.os_code() == EAGAIN;
}

Result<std::optional<AppError>> grant_server_foreground(PipeStream&) {
  // Linux window managers have no such grant to give.
  return std::optional<AppError>();
}

}  // namespace tarvo::platform
