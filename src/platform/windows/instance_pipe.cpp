/*
 * Carries byte streams between processes of one user over a named pipe, driven by Asio coroutines.
 * The server keeps one unconnected pipe instance pending; accept() waits for a client on it,
 * creates the next instance, then hands the connected one out as a PipeStream. A client opens the
 * same name and gets the same stream type. System failures come back as AppError values, while a
 * cancelled wait, read or write throws std::system_error.
 */
#include "platform/instance_pipe.h"

#include <sddl.h>
#include <windows.h>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/overlapped_ptr.hpp>
#include <asio/windows/stream_handle.hpp>
#include <string>
#include <system_error>
#include <vector>

namespace tarvo::platform {

using Handle = asio::windows::stream_handle;

class PipeStream::Impl {
 public:
  explicit Impl(Handle h) : handle(std::move(h)) {}
  Handle handle;
};

class PipeServer::Impl {
 public:
  explicit Impl(Handle h) : pending(std::move(h)) {}
  // Empty after close(), or after accept() could not make a successor; accept() then reports
  // ERROR_INVALID_HANDLE.
  std::optional<Handle> pending;  // the instance waiting for the next client
};

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\io.dessa.tarvo";

// The numeric code stays in the error beside the kind, because is_pipe_busy must tell
// ERROR_PIPE_BUSY from the other codes that map to Other.
AppError pipe_error(DWORD code) {
  IoKind kind;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: kind = IoKind::NotFound; break;
    case ERROR_ACCESS_DENIED: kind = IoKind::PermissionDenied; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: kind = IoKind::BrokenPipe; break;
    // Busy is retried by the client itself and by nobody after it.
    default: kind = IoKind::Other; break;
  }
  const int c = static_cast<int>(code);
  return AppError::source(os_error_text(c), {}, kind, c);
}

AppError pipe_error(const std::error_code& ec) {
  return pipe_error(static_cast<DWORD>(ec.value()));
}

Result<std::wstring> own_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return pipe_error(::GetLastError());
  // The first query is expected to fail: it only reports how many bytes the token's user entry
  // needs.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    // Saved before CloseHandle, which may change the last error.
    const DWORD err = ::GetLastError();
    ::CloseHandle(token);
    return pipe_error(err);
  }
  ::CloseHandle(token);
  LPWSTR text = nullptr;
  // The SID pointer leads back into `buffer`, so the buffer must live until the conversion is
  // done.
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return pipe_error(::GetLastError());
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// Only this user and the system may open the pipe, and only from this machine.
Result<HANDLE> create_instance(bool first) {
  auto sid = own_user_sid();
  if (!sid) return std::move(sid).error();
  // P keeps inherited entries out. Each A;;GA entry grants full access, first to the user's SID
  // and then to SY, the local system account.
  const std::wstring sddl = L"D:P(A;;GA;;;" + *sid + L")(A;;GA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return pipe_error(::GetLastError());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // The first-instance flag makes creation fail when the name already exists, so bind() can't join
  // a pipe that another server holds. Later instances must leave it out, since the server's own
  // pending one exists by then.
  const DWORD open_mode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  HANDLE pipe = ::CreateNamedPipeW(
      kPipeName, open_mode,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, &attributes);
  const DWORD err = ::GetLastError();
  ::LocalFree(descriptor);
  if (pipe == INVALID_HANDLE_VALUE) return pipe_error(err);
  return pipe;
}

// Takes over `native` either way: the returned handle closes it later, or it is closed here on
// failure. Callers must not close it themselves.
Result<Handle> attach(const asio::any_io_executor& executor, HANDLE native) {
  Handle handle(executor);
  std::error_code ec;
  handle.assign(native, ec);
  if (ec) {
    ::CloseHandle(native);
    return pipe_error(ec);
  }
  return handle;
}

// Waits for a client on `pipe`. A client that came before the wait, or already left again,
// counts as connected: the first reads its request, the second is seen as gone when read.
template <class Token>
auto async_wait_for_client(Handle& pipe, Token token) {
  return asio::async_initiate<Token, void(std::error_code)>(
      [&pipe](auto handler) {
        // Fetched before the handler is moved into the operation below.
        auto slot = asio::get_associated_cancellation_slot(handler);
        asio::windows::overlapped_ptr op(
            pipe.get_executor(),
            [handler = std::move(handler), slot](std::error_code ec, std::size_t) mutable {
              // Cleared before the handler runs, so that a late cancellation can't reach an
              // OVERLAPPED that is already gone.
              if (slot.is_connected()) slot.clear();
              std::move(handler)(ec);
            });
        HANDLE native = pipe.native_handle();
        OVERLAPPED* overlapped = op.get();
        const BOOL done = ::ConnectNamedPipe(native, overlapped);
        const DWORD err = done ? ERROR_SUCCESS : ::GetLastError();
        if (done || err == ERROR_IO_PENDING) {
          // Passing the OVERLAPPED limits the cancellation to this one wait; other work on the
          // handle goes on.
          if (slot.is_connected())
            slot.assign([native, overlapped](asio::cancellation_type) {
              ::CancelIoEx(native, overlapped);
            });
          // The system now holds the OVERLAPPED and its completion arrives through Asio, so the
          // wrapper must let go or its destructor would free memory still in use.
          op.release();
        } else if (err == ERROR_PIPE_CONNECTED || err == ERROR_NO_DATA) {
          // The system queues no completion for a call that failed at once, so the handler is
          // posted by hand.
          op.complete(std::error_code(), 0);
        } else {
          op.complete(std::error_code(static_cast<int>(err), asio::error::get_system_category()),
                      0);
        }
      },
      token);
}

}  // namespace

PipeStream::PipeStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeStream::PipeStream(PipeStream&& other) noexcept = default;
PipeStream& PipeStream::operator=(PipeStream&& other) noexcept = default;
PipeStream::~PipeStream() = default;

// May return fewer bytes than the buffer holds; 0 means that the other end has closed.
asio::awaitable<Result<std::size_t>> PipeStream::read_some(std::span<std::uint8_t> buffer) {
  std::error_code ec;
  const std::size_t n = co_await impl_->handle.async_read_some(
      asio::buffer(buffer.data(), buffer.size()), asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);
  // The other end closing shows as a broken pipe, which Asio leaves as an error.
  if (ec == asio::error::eof || ec.value() == ERROR_BROKEN_PIPE) co_return std::size_t{0};
  if (ec) co_return pipe_error(ec);
  co_return n;
}

// May write only part of `data`, leaving the rest to the caller. Unlike in read_some, a closed
// pipe is an error here.
asio::awaitable<Result<std::size_t>> PipeStream::write_some(std::span<const std::uint8_t> data) {
  std::error_code ec;
  const std::size_t n = co_await impl_->handle.async_write_some(
      asio::buffer(data.data(), data.size()), asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);
  if (ec) co_return pipe_error(ec);
  co_return n;
}

void PipeStream::close() {
  std::error_code ec;
  impl_->handle.close(ec);
}

PipeServer::PipeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeServer::PipeServer(PipeServer&& other) noexcept = default;
PipeServer& PipeServer::operator=(PipeServer&& other) noexcept = default;
PipeServer::~PipeServer() {
  // A moved-from server has no impl_, and close() would dereference it.
  if (impl_) close();
}

Result<PipeServer> PipeServer::bind(const asio::any_io_executor& executor) {
  // The first instance exists once this succeeds, so a client may connect before accept() is
  // called.
  auto native = create_instance(true);
  if (!native) return std::move(native).error();
  auto handle = attach(executor, *native);
  if (!handle) return std::move(handle).error();
  return PipeServer(std::make_unique<Impl>(std::move(handle).value()));
}

asio::awaitable<Result<PipeStream>> PipeServer::accept() {
  if (!impl_->pending) co_return pipe_error(static_cast<DWORD>(ERROR_INVALID_HANDLE));
  Handle& pending = *impl_->pending;
  std::error_code ec;
  co_await async_wait_for_client(pending, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);
  // The pending instance stays in place after a failed or cancelled wait.
  if (ec) co_return pipe_error(ec);
  // The next instance waits before this client is served; without it the name is lost.
  auto next = create_instance(false);
  Result<Handle> next_handle =
      next ? attach(pending.get_executor(), *next) : Result<Handle>(std::move(next).error());
  // Moved out only after its executor was used for the next instance. `pending` refers into the
  // optional, so it must not be touched after the reset.
  Handle connected = std::move(pending);
  impl_->pending.reset();
  // Without a successor the client is dropped too, and the server has nothing left to accept on.
  if (!next_handle) {
    std::error_code ignored;
    connected.close(ignored);
    co_return std::move(next_handle).error();
  }
  impl_->pending.emplace(std::move(next_handle).value());
  co_return PipeStream(std::make_unique<PipeStream::Impl>(std::move(connected)));
}

// A repeated call does nothing. Streams already handed out have their own handles and stay open.
void PipeServer::close() {
  if (!impl_->pending) return;
  std::error_code ec;
  impl_->pending->close(ec);
  impl_->pending.reset();
}

Result<PipeStream> open_pipe_client(const asio::any_io_executor& executor) {
  // Overlapped, and the server may identify this client but not act as it.
  constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  // This doesn't wait for a free instance: when all are taken it fails with ERROR_PIPE_BUSY, which
  // is_pipe_busy recognises.
  HANDLE native = ::CreateFileW(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                kFlags, nullptr);
  if (native == INVALID_HANDLE_VALUE) return pipe_error(::GetLastError());
  auto handle = attach(executor, native);
  if (!handle) return std::move(handle).error();
  return PipeStream(std::make_unique<PipeStream::Impl>(std::move(handle).value()));
}

bool is_pipe_busy(const AppError& error) {
  return error.io_kind() == IoKind::Other && error.os_code() == ERROR_PIPE_BUSY;
}

// An outer error means that the server process could not be identified. An inner one means that
// the system refused to pass on the foreground right, and an empty optional means that it was
// granted.
Result<std::optional<AppError>> grant_server_foreground(PipeStream& stream) {
  ULONG pid = 0;
  if (!::GetNamedPipeServerProcessId(stream.impl().handle.native_handle(), &pid))
    return pipe_error(::GetLastError());
  if (!::AllowSetForegroundWindow(pid))
    return std::optional<AppError>(AppError::os(static_cast<int>(::GetLastError())));
  return std::optional<AppError>();
}

}  // namespace tarvo::platform
