#pragma once

// A scriptable HTTP/1.x server on loopback, plain or over TLS, with a thread of its own. It keeps
// every request byte for byte (header order and case included) so that tests can assert what the
// client sent.

#include "test_certificates.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo::fakes {

struct RecordedRequest {
  // The request line and header lines as received, each with its CRLF, and the blank line.
  std::string head;
  std::string request_line;
  std::string method;
  std::string target;
  std::string version;
  // In the order sent, names as sent, values without the blanks after the colon.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, ignoring ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// What the server does with one request.
struct FakeReply {
  enum class Kind { Respond, Silent, Close };
  Kind kind = Kind::Respond;
  // Waited before anything is sent.
  std::chrono::milliseconds delay{0};
  // Sent first.
  std::string bytes;
  // Then `trickle_chunk` every `trickle_interval`, `trickle_count` times.
  std::string trickle_chunk;
  std::chrono::milliseconds trickle_interval{0};
  int trickle_count = 0;
  // Closes the connection once everything is sent (always for HTTP/1.0 or "Connection: close").
  bool close_after = false;

  // A complete response with Content-Length; the reason phrase is the usual one for `status`.
  static FakeReply response(int status, std::vector<std::pair<std::string, std::string>> headers,
                            std::string body);
  static FakeReply raw(std::string bytes);
  // Reads on but never answers.
  static FakeReply silent();
  // Closes the connection without a byte.
  static FakeReply close();
};

class FakeHttpServer {
 public:
  struct Options {
    // A loopback address; port 0 takes a free one.
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    // Serves TLS with this identity when set.
    std::optional<TlsIdentity> tls;
  };

  // Throws std::system_error when the address cannot be bound.
  explicit FakeHttpServer(Options options);
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const;
  const std::string& address() const;

  // Decides the reply to each request; by default every request gets 200 with the body "ok".
  void set_handler(std::function<FakeReply(const RecordedRequest&)> handler);
  void reply_always(FakeReply reply);

  std::vector<RecordedRequest> requests() const;
  // Connections accepted, whether or not a request came on them.
  std::size_t connections() const;
  // Connections that have ended, by either side.
  std::size_t closed_connections() const;
  // Waits up to `limit` for at least `count` requests; false when they did not come.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;
  bool wait_for_closed_connections(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tarvo::fakes
