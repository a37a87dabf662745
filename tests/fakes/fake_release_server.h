#pragma once

// A release host over HTTPS on loopback: the feed, the executable with byte ranges and entity
// tags, its detached signature, and redirect chains. Every answer can be replaced per request.

#include "fake_http_server.h"
#include "test_certificates.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::fakes {

struct ReleaseFile {
  std::string bytes;
  // Sent as it is; empty: no ETag header.
  std::string etag = "\"v1\"";
  // False: every request gets the whole file with 200.
  bool honours_range = true;
  // Empty: no Content-Encoding header.
  std::string content_encoding;
};

class FakeReleaseServer {
 public:
  static constexpr const char* kHost = "releases.test";
  static constexpr const char* kFeedPath = "/api/v1/repos/Dessa/tarvo-releases/releases/latest";

  explicit FakeReleaseServer(const TestCertificateAuthority& ca);

  // "releases.test:443:127.0.0.1:<port>", for the client's connect-to seam.
  std::string connect_to() const;
  // "https://releases.test" + path.
  static std::string url(const std::string& path);

  void set_feed(std::string body);
  // Served at /dl/<name> and its signature at /dl/<name>.sig.
  void set_file(std::string name, ReleaseFile file);
  void set_signature(std::string bytes);

  // Replaces the answer to a request: given the request and how many requests its path had
  // before it. nullopt keeps the default answer.
  using Script = std::function<std::optional<FakeReply>(const RecordedRequest&, std::size_t)>;
  void set_script(Script script);

  struct Seen {
    RecordedRequest request;
    std::chrono::steady_clock::time_point at;
  };
  // Requests whose target is `path`, in arrival order.
  std::vector<Seen> requests(const std::string& path) const;
  std::size_t request_count() const;

  // The default answer of the executable's path, with RFC 9110 range semantics.
  FakeReply file_reply(const RecordedRequest& request) const;

  // The response cut off after `body_bytes` of its body (the head promised all of it), then the
  // connection closed.
  static FakeReply cut_after(const FakeReply& full, std::size_t body_bytes);
  // A chunked response whose body ends cleanly after `body`.
  static FakeReply chunked(int status,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body);

 private:
  FakeReply answer(const RecordedRequest& request);

  FakeHttpServer server_;
  mutable std::mutex mutex_;
  std::string feed_ = "{}";
  std::string file_name_;
  ReleaseFile file_;
  std::string signature_;
  Script script_;
  std::vector<Seen> seen_;
};

}  // namespace tarvo::fakes
