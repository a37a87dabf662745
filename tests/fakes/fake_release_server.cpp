/*
 * Answers HTTPS requests by path with a feed, one file, its signature or a redirect, on top of a
 * FakeHttpServer whose handler is answer(). Each request is first logged with its arrival time,
 * then offered to the script, and falls to the built-in paths only if the script declines. The
 * setters may be called between requests: mutex_ guards the content, the script and the log.
 * cut_after() and chunked() build unusual replies for scripts to return.
 */
#include "fake_release_server.h"

#include <charconv>

namespace tarvo::fakes {
namespace {

// Keeps the CRLF, so that header lines can be appended directly.
std::string reason_line(int status) {
  // The fake's own reply builder knows the phrases; reuse it for the status line.
  const std::string bytes = FakeReply::response(status, {}, "").bytes;
  return bytes.substr(0, bytes.find("\r\n") + 2);
}

struct ByteRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;
};

// Accepts a single range with a start: "bytes=2-5" gives 2 and 5, "bytes=2-" leaves the end unset.
// A suffix range such as "bytes=-5", a list, trailing text or a number too large for 64 bits gives
// nullopt.
std::optional<ByteRange> parse_range(const std::string& value) {
  if (!value.starts_with("bytes=")) return std::nullopt;
  const std::string spec = value.substr(6);
  const std::size_t dash = spec.find('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  ByteRange range;
  auto [p, ec] = std::from_chars(spec.data(), spec.data() + dash, range.start);
  if (ec != std::errc() || p != spec.data() + dash) return std::nullopt;
  if (dash + 1 < spec.size()) {
    std::uint64_t end = 0;
    auto [q, ec2] = std::from_chars(spec.data() + dash + 1, spec.data() + spec.size(), end);
    if (ec2 != std::errc() || q != spec.data() + spec.size()) return std::nullopt;
    range.end = end;
  }
  return range;
}

}  // namespace

FakeReleaseServer::FakeReleaseServer(const TestCertificateAuthority& ca)
    : server_(FakeHttpServer::Options{.tls = ca.issue({kHost})}) {
  // Set in the body, when all the members that answer() uses have been constructed.
  server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
}

std::string FakeReleaseServer::connect_to() const {
  return std::string(kHost) + ":443:127.0.0.1:" + std::to_string(server_.port());
}

std::string FakeReleaseServer::url(const std::string& path) {
  return std::string("https://") + kHost + path;
}

void FakeReleaseServer::set_feed(std::string body) {
  std::lock_guard lock(mutex_);
  feed_ = std::move(body);
}

void FakeReleaseServer::set_file(std::string name, ReleaseFile file) {
  // Name and content change under one lock, so no request sees the new name with the old bytes.
  // The previous name then gets 404.
  std::lock_guard lock(mutex_);
  file_name_ = std::move(name);
  file_ = std::move(file);
}

void FakeReleaseServer::set_signature(std::string bytes) {
  std::lock_guard lock(mutex_);
  signature_ = std::move(bytes);
}

void FakeReleaseServer::set_script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::vector<FakeReleaseServer::Seen> FakeReleaseServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<Seen> out;
  for (const auto& seen : seen_)
    if (seen.request.target == path) out.push_back(seen);
  return out;
}

std::size_t FakeReleaseServer::request_count() const {
  std::lock_guard lock(mutex_);
  return seen_.size();
}

FakeReply FakeReleaseServer::answer(const RecordedRequest& request) {
  Script script;
  std::size_t earlier = 0;
  {
    std::lock_guard lock(mutex_);
    // Counted before this request is logged, so the first request for a target passes 0 to the
    // script and the third passes 2.
    for (const auto& seen : seen_)
      if (seen.request.target == request.target) ++earlier;
    seen_.push_back({request, std::chrono::steady_clock::now()});
    // Copied so that the script runs without the mutex and may itself call requests() or the
    // setters.
    script = script_;
  }
  if (script) {
    if (std::optional<FakeReply> scripted = script(request, earlier)) return *scripted;
  }
  const std::string& target = request.target;
  if (target.starts_with("/r/")) {
    // /r/<n>/<path>: n redirects, then <path>.
    const std::size_t slash = target.find('/', 3);
    // For /r/2/dl/x the slash is at index 4 and hops is 2, so Location ends in /r/1/dl/x; that one
    // then leads to /dl/x.
    const int hops = std::stoi(target.substr(3, slash - 3));
    const std::string rest = target.substr(slash);
    const std::string next = hops > 1 ? "/r/" + std::to_string(hops - 1) + rest : rest;
    return FakeReply::response(302, {{"Location", url(next)}}, "");
  }
  std::lock_guard lock(mutex_);
  if (target == kFeedPath)
    return FakeReply::response(200, {{"Content-Type", "application/json"}}, feed_);
  // The check for an empty name keeps "/dl/.sig" and "/dl/" at 404 until a file is set.
  if (!file_name_.empty() && target == "/dl/" + file_name_ + ".sig")
    return FakeReply::response(200, {{"Content-Type", "application/octet-stream"}}, signature_);
  if (!file_name_.empty() && target == "/dl/" + file_name_) return file_reply(request);
  return FakeReply::response(404, {}, "");
}

// Takes no lock, because answer() calls it with mutex_ held and std::mutex can't be locked twice
// by one thread.
FakeReply FakeReleaseServer::file_reply(const RecordedRequest& request) const {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!file_.etag.empty()) headers.emplace_back("ETag", file_.etag);
  if (!file_.content_encoding.empty())
    headers.emplace_back("Content-Encoding", file_.content_encoding);
  const std::uint64_t size = file_.bytes.size();
  const std::optional<std::string> range_header = request.header("Range");
  const std::optional<std::string> if_range = request.header("If-Range");
  // If-Range must equal the tag exactly, and the tag must start with a quote, so a weak W/ tag or
  // a date never matches and the whole file is sent.
  const bool entity_matches =
      !if_range || (!file_.etag.empty() && *if_range == file_.etag && file_.etag.front() == '"');
  if (!file_.honours_range || !range_header || !entity_matches)
    return FakeReply::response(200, headers, file_.bytes);
  const std::optional<ByteRange> range = parse_range(*range_header);
  // A range that can't be parsed is ignored rather than refused.
  if (!range) return FakeReply::response(200, headers, file_.bytes);
  // Also catches every range on an empty file, so size - 1 below can't wrap around.
  if (range->start >= size) {
    headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return FakeReply::response(416, headers, "");
  }
  // The end is inclusive and clipped to the file: for 10 bytes, "bytes=4-99" gives end 9, "bytes
  // 4-9/10" and a body of 6 bytes.
  const std::uint64_t end = std::min<std::uint64_t>(range->end.value_or(size - 1), size - 1);
  headers.emplace_back("Content-Range", "bytes " + std::to_string(range->start) + "-" +
                                            std::to_string(end) + "/" + std::to_string(size));
  return FakeReply::response(206, headers,
                             file_.bytes.substr(range->start, end - range->start + 1));
}

FakeReply FakeReleaseServer::cut_after(const FakeReply& full, std::size_t body_bytes) {
  // Points past the blank line, so the head stays whole with its original Content-Length. Only the
  // bytes are carried over, not the delay or trickle of `full`.
  const std::size_t head_end = full.bytes.find("\r\n\r\n") + 4;
  FakeReply reply = FakeReply::raw(full.bytes.substr(0, head_end + body_bytes));
  reply.close_after = true;
  return reply;
}

FakeReply FakeReleaseServer::chunked(
    int status, const std::vector<std::pair<std::string, std::string>>& headers,
    const std::string& body) {
  std::string bytes = reason_line(status);
  for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
  bytes += "Transfer-Encoding: chunked\r\n\r\n";
  char size[32];
  auto [end, ec] = std::to_chars(size, size + sizeof size, body.size(), 16);
  (void)ec;
  // The body goes out as one chunk with its size in hex, so 26 bytes are announced as "1a". An
  // empty body is skipped, because a chunk of size zero is what ends the response.
  if (!body.empty()) bytes += std::string(size, end) + "\r\n" + body + "\r\n";
  bytes += "0\r\n\r\n";
  return FakeReply::raw(std::move(bytes));
}

}  // namespace tarvo::fakes
