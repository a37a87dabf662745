/*
 * Runs a small HTTP server, plain or TLS, on one background thread. Each accepted connection gets
 * a coroutine that reads a request, records it, asks the handler for a FakeReply and plays that
 * back, then waits for the next request unless the connection is to close. Tests read the recorded
 * requests and counts from the Log under its mutex, or wait on its condition variable. The
 * constructor listens before it starts the thread, and the destructor stops the io_context and
 * joins.
 */
#include "fake_http_server.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvo::fakes {
namespace {

using asio::ip::tcp;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// A code not listed, such as 429, still gets a well-formed status line.
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

RecordedRequest parse_head(std::string head) {
  RecordedRequest request;
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    // Without a closing CRLF the whole rest counts as the last line, which also ends the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
    if (line.empty()) break;
    if (first) {
      first = false;
      request.request_line = std::string(line);
      // The target is what lies between the first and the last space. With fewer than two spaces
      // the three fields are left alone and only request_line holds the text.
      const std::size_t a = line.find(' ');
      const std::size_t b = line.rfind(' ');
      if (a != std::string_view::npos && b > a) {
        request.method = std::string(line.substr(0, a));
        request.target = std::string(line.substr(a + 1, b - a - 1));
        request.version = std::string(line.substr(b + 1));
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  // Moved last, because `rest` and the lines cut from it are views into this string.
  request.head = std::move(head);
  return request;
}

// HTTP/1.0 closes whatever its Connection header says; otherwise "close" must be the whole value,
// in any letter case.
bool closes_connection(const RecordedRequest& request) {
  const auto connection = request.header("Connection");
  return request.version == "HTTP/1.0" || (connection && same_name(*connection, "close"));
}

}  // namespace

// The first match wins when a header is repeated.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

// Content-Length is added from the body, so `headers` should not carry one. A 404 with body "no"
// ends in "Content-Length: 2", a blank line and "no". Replies with other framing go through raw().
FakeReply FakeReply::response(int status, std::vector<std::pair<std::string, std::string>> headers,
                              std::string body) {
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  bytes += body;
  return raw(std::move(bytes));
}

FakeReply FakeReply::raw(std::string bytes) {
  FakeReply reply;
  reply.bytes = std::move(bytes);
  return reply;
}

FakeReply FakeReply::silent() {
  FakeReply reply;
  reply.kind = Kind::Silent;
  return reply;
}

FakeReply FakeReply::close() {
  FakeReply reply;
  reply.kind = Kind::Close;
  return reply;
}

// What the server saw. Sessions hold it too, since their frames may outlive the server's
// other members while the io_context is torn down.
struct Log {
  // Guards the handler, the requests and both counts, which the server thread and the test threads
  // share.
  std::mutex mutex;
  std::condition_variable changed;
  std::function<FakeReply(const RecordedRequest&)> handler;
  std::vector<RecordedRequest> requests;
  std::size_t connections = 0;
  std::size_t closed_connections = 0;

  // Changes to the shared fields go through here, so that a waiter is woken for each of them.
  // Notifying after the unlock spares it from waking into a held mutex.
  template <class F>
  void update(F f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    changed.notify_all();
  }
};

struct FakeHttpServer::State {
  // Declared first and so destroyed last: the acceptor needs it until its own destructor has run.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  std::string address;
  std::thread thread;
  std::shared_ptr<Log> log = std::make_shared<Log>();

  // The handler is copied under the lock but called outside it, so it may call requests() or
  // set_handler() without a deadlock. The request is stored first: a test can see it before the
  // reply is even made.
  FakeReply record(RecordedRequest request) {
    std::function<FakeReply(const RecordedRequest&)> handler;
    log->update([&] {
      log->requests.push_back(request);
      handler = log->handler;
    });
    return handler ? handler(request) : FakeReply::response(200, {}, "ok");
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    // Lives across requests: bytes read past the end of one request are the start of the next.
    std::string buffer;
    char chunk[16384];
    for (;;) {
      std::size_t end;
      // A read may stop anywhere, even inside the blank line, so the search runs over all the
      // bytes gathered. When the client closes, the read throws, which ends the session; the
      // detached spawn drops the exception.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const std::size_t n =
            co_await stream.async_read_some(asio::buffer(chunk), asio::use_awaitable);
        buffer.append(chunk, n);
      }
      RecordedRequest request = parse_head(buffer.substr(0, end + 4));
      buffer.erase(0, end + 4);
      const auto length_text = request.header("Content-Length");
      // The body is measured by Content-Length alone; without that header it is empty.
      const std::size_t length = length_text ? std::stoul(*length_text) : 0;
      while (buffer.size() < length) {
        const std::size_t n =
            co_await stream.async_read_some(asio::buffer(chunk), asio::use_awaitable);
        buffer.append(chunk, n);
      }
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
      // Worked out now, because record() takes the request by move.
      const bool close_wanted = closes_connection(request);

      FakeReply reply = record(std::move(request));
      // Waiting on a timer suspends only this session; other connections are served meanwhile.
      if (reply.delay.count() > 0) {
        asio::steady_timer timer(io, reply.delay);
        co_await timer.async_wait(asio::use_awaitable);
      }
      if (reply.kind == FakeReply::Kind::Close) co_return;
      // Nothing is written. The endless reads end with the exception thrown once the client closes
      // or the connection fails.
      if (reply.kind == FakeReply::Kind::Silent) {
        // Until the client gives up.
        for (;;) co_await stream.async_read_some(asio::buffer(chunk), asio::use_awaitable);
      }
      co_await asio::async_write(stream, asio::buffer(reply.bytes), asio::use_awaitable);
      // The chunks follow reply.bytes as they are, without framing, each after its own wait: 3
      // chunks at 50 ms take about 150 ms.
      for (int i = 0; i < reply.trickle_count; ++i) {
        asio::steady_timer timer(io, reply.trickle_interval);
        co_await timer.async_wait(asio::use_awaitable);
        co_await asio::async_write(stream, asio::buffer(reply.trickle_chunk), asio::use_awaitable);
      }
      if (reply.close_after || close_wanted) co_return;
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    // Counting in a destructor covers each way out: a return, a failed read or handshake, and a
    // suspended frame destroyed with the io_context.
    struct CountClose {
      std::shared_ptr<Log> log;
      ~CountClose() {
        log->update([this] { ++log->closed_connections; });
      }
    } count_close{log};
    if (!tls) {
      co_await serve(socket);
      co_return;
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    // A failed handshake throws, so such a connection appears in both connection counts but not
    // among the requests.
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    co_await serve(stream);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      // Counted before the session is spawned, so the closed count cannot overtake this one.
      log->update([this] { ++log->connections; });
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

FakeHttpServer::FakeHttpServer() : FakeHttpServer(Options{}) {}

FakeHttpServer::FakeHttpServer(Options options) : state_(std::make_shared<State>()) {
  state_->address = options.address;
  if (options.tls) {
    state_->tls.emplace(asio::ssl::context::tls_server);
    state_->tls->use_certificate_chain(asio::buffer(options.tls->certificate_pem));
    state_->tls->use_private_key(asio::buffer(options.tls->private_key_pem),
                                 asio::ssl::context::pem);
  }
  const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
  state_->acceptor.open(endpoint.protocol());
  // On POSIX systems this lets a fixed port be bound again while old connections on it are still
  // in TIME_WAIT.
  state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  // Only queues the loop, which starts with run(). It must come first, since run() returns at once
  // when there is no work. Clients connecting in between wait in the listen backlog.
  asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
  state_->thread = std::thread([state = state_] { state->io.run(); });
}

FakeHttpServer::~FakeHttpServer() {
  // stop() makes run() return without waiting for open sessions, even a silent one. After the join
  // the thread no longer touches the state, which can then be destroyed here.
  state_->io.stop();
  state_->thread.join();
}

// The bound port, which is how a test learns the system's choice when the options ask for port 0.
std::uint16_t FakeHttpServer::port() const { return state_->acceptor.local_endpoint().port(); }

const std::string& FakeHttpServer::address() const { return state_->address; }

void FakeHttpServer::set_handler(std::function<FakeReply(const RecordedRequest&)> handler) {
  state_->log->update([&] { state_->log->handler = std::move(handler); });
}

void FakeHttpServer::reply_always(FakeReply reply) {
  set_handler([reply](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(state_->log->mutex);
  return state_->log->requests;
}

std::size_t FakeHttpServer::connections() const {
  std::lock_guard lock(state_->log->mutex);
  return state_->log->connections;
}

std::size_t FakeHttpServer::closed_connections() const {
  std::lock_guard lock(state_->log->mutex);
  return state_->log->closed_connections;
}

// The count is a total since the start, and it is checked before waiting, so requests that came
// earlier satisfy it at once. False means the limit passed first.
bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  Log& log = *state_->log;
  std::unique_lock lock(log.mutex);
  return log.changed.wait_for(lock, limit, [&] { return log.requests.size() >= count; });
}

// Lets a test see that the client really dropped a connection, for instance after giving up on a
// silent reply.
bool FakeHttpServer::wait_for_closed_connections(std::size_t count,
                                                 std::chrono::milliseconds limit) const {
  Log& log = *state_->log;
  std::unique_lock lock(log.mutex);
  return log.changed.wait_for(lock, limit, [&] { return log.closed_connections >= count; });
}

}  // namespace tarvo::fakes
