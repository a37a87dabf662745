/*
 * Turns a request and a client's configuration into a curl easy handle and runs it on the client's
 * shared multi. HttpClient::send passes the request to ClientCore::prepare, which checks the
 * scheme, builds the header list, moves the request into a Transfer and sets the options. Setup
 * errors return from there before anything is started. Otherwise send registers a waker, posts the
 * start to the multi's strand and suspends until the head is in, then hands the Transfer to the
 * HttpResponse. Memory that curl only points to must live as long as the Transfer, so the lists
 * are given to it.
 */
#include "networking/http_client.h"

#include "networking/http_multi.h"
#include "networking/http_proxy.h"
#include "networking/http_transfer.h"
#include "networking/unicode_text.h"

#include <asio/post.hpp>

namespace tarvo {
namespace http_detail {

class ClientCore {
 public:
  ClientCore(std::shared_ptr<CurlMulti> multi, ClientConfig config, ProxySettings proxies)
      : multi_(std::move(multi)), config_(std::move(config)), proxies_(std::move(proxies)) {}

  Result<std::shared_ptr<Transfer>> prepare(HttpRequest request) const;

 private:
  std::shared_ptr<CurlMulti> multi_;
  ClientConfig config_;
  ProxySettings proxies_;
};

namespace {

bool has_header(const HttpRequest& request, std::string_view name) {
  for (const auto& h : request.headers)
    if (unicode_text::equals_ignoring_ascii_case(h.name, name)) return true;
  return false;
}

// curl_slist_append returns the head of the grown list, or null with the old list untouched. The
// old pointer is therefore released only after success: resetting without the release would free
// the nodes that the new head still leads to.
Status append(CurlList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return AppError::message("out of memory");
  (void)list.release();
  list.reset(grown);
  return {};
}

// A failure before any connection exists, hence not connected.
AppError setup_error(std::string cause) {
  return http_error(HttpFailure{HttpErrorKind::Other, false}, "error building request",
                    std::move(cause));
}

// Collects the first option that curl refuses.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  // curl_easy_setopt is variadic and converts nothing, so the value must already have the type
  // curl reads for that option: long, curl_off_t or a pointer. This is why callers write 1L and
  // cast. Later options are still set after a failure, but the first code is kept.
  template <class T>
  void set(CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(easy_, option, value);
    if (rc != CURLE_OK && first_failure_ == CURLE_OK) first_failure_ = rc;
  }
  Status status() const {
    if (first_failure_ == CURLE_OK) return {};
    return setup_error(curl_easy_strerror(first_failure_));
  }

 private:
  CURL* easy_;
  CURLcode first_failure_ = CURLE_OK;
};

Result<CurlList> header_list(const HttpRequest& request) {
  CurlList list;
  for (const auto& h : request.headers) {
    // curl drops a header given as "Name:"; "Name;" is its way to send an empty value.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    if (Status s = append(list, line); !s) return std::move(s).error();
  }
  // A line with a name, a colon and no value tells curl to leave out the header it would add
  // itself.
  if (request.method == HttpMethod::Post) {
    // No header the caller did not ask for: curl would add a form Content-Type and Expect.
    if (!has_header(request, "content-type"))
      if (Status s = append(list, "Content-Type:"); !s) return std::move(s).error();
    if (Status s = append(list, "Expect:"); !s) return std::move(s).error();
  }
  return list;
}

}  // namespace

Result<std::shared_ptr<Transfer>> ClientCore::prepare(HttpRequest request) const {
  const std::string& scheme = request.url.scheme();
  if ((scheme != "http" && scheme != "https") || (config_.https_only && scheme != "https"))
    return http_error(HttpFailure{HttpErrorKind::Scheme, false}, "URL scheme is not allowed", "");

  CURL* easy = curl_easy_init();
  if (easy == nullptr) return setup_error("curl_easy_init failed");
  // What is needed from the request later is copied out here, because the request is moved into
  // the Transfer below.
  const std::string url = request.url.href();
  const std::string proxy =
      config_.proxy_mode == ProxyMode::None ? std::string() : proxy_for_scheme(proxies_, scheme);
  const bool own_user_agent = has_header(request, "user-agent");
  const HttpMethod method = request.method;
  const HttpVersion version = request.version;
  const bool fresh = request.fresh_connection;
  // The shorter limit wins: with 30 s in the configuration, a request asking for 10 s gets 10 s
  // and one asking for 60 s gets 30 s. Without a configured limit the request's own applies, and
  // with neither there is none.
  std::optional<std::chrono::milliseconds> timeout = config_.total_timeout;
  if (request.timeout && (!timeout || *request.timeout < *timeout)) timeout = request.timeout;

  // The list must be built before the request is moved away. Its error is looked at only after the
  // easy handle has gone to the Transfer, since nothing in this function cleans that handle up.
  auto headers = header_list(request);
  auto transfer = std::make_shared<Transfer>(multi_, easy, std::move(request), config_.read_timeout,
                                             config_.max_redirects > 0);
  if (!headers) return std::move(headers).error();

  Options o(easy);
  // The same set is applied to redirect targets, so an HTTPS-only client cannot be redirected to
  // plain HTTP.
  const char* protocols = config_.https_only ? "https" : "http,https";
  o.set(CURLOPT_URL, url.c_str());
  o.set(CURLOPT_NOSIGNAL, 1L);
  o.set(CURLOPT_PROTOCOLS_STR, protocols);
  o.set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  o.set(CURLOPT_FOLLOWLOCATION, config_.max_redirects > 0 ? 1L : 0L);
  o.set(CURLOPT_MAXREDIRS, static_cast<long>(config_.max_redirects));
  o.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config_.connect_timeout.count()));
  if (timeout) o.set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));
  // Set even when empty, so that curl never reads the proxy environment itself.
  o.set(CURLOPT_PROXY, proxy.c_str());
  o.set(CURLOPT_NOPROXY, config_.proxy_mode == ProxyMode::None ? "" : proxies_.no_proxy.c_str());
  // Keeps a proxy's answer to CONNECT out of the header callback, where it would look like the
  // head of the real response.
  o.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // In seconds: a pooled connection that has been idle longer is not reused.
  o.set(CURLOPT_MAXAGE_CONN, 90L);
  if (!own_user_agent) o.set(CURLOPT_USERAGENT, config_.user_agent.c_str());
  // curl stores only the pointer to the list. Moving the CurlList into the transfer leaves the
  // nodes where they are and keeps them alive for as long as curl may read them.
  o.set(CURLOPT_HTTPHEADER, headers->get());
  transfer->keep(std::move(*headers));
  if (method == HttpMethod::Post) {
    // curl does not copy POSTFIELDS, so the view is taken from the transfer, which now holds the
    // body. The explicit size lets a body contain zero bytes. An empty body passes a non-null
    // pointer, because with null curl would ask the read callback for data.
    const std::string_view body = transfer->body_bytes();
    o.set(CURLOPT_POST, 1L);
    o.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    o.set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  } else {
    o.set(CURLOPT_HTTPGET, 1L);
  }
  // 2TLS offers HTTP/2 on https URLs only; plain http stays on HTTP/1.1.
  o.set(CURLOPT_HTTP_VERSION,
        static_cast<long>(version == HttpVersion::Http10 ? CURL_HTTP_VERSION_1_0
                                                         : CURL_HTTP_VERSION_2TLS));
  // The first option avoids a pooled connection, the second closes this one afterwards instead of
  // pooling it.
  if (fresh) {
    o.set(CURLOPT_FRESH_CONNECT, 1L);
    o.set(CURLOPT_FORBID_REUSE, 1L);
  }
  // Entries have the form host:443:address, so the host on another port is still looked up. The
  // URL keeps the host name, and the certificate is checked against that name. Like the headers,
  // the list is not copied by curl.
  if (!config_.fixed_hosts.empty()) {
    CurlList resolve;
    for (const auto& [host, address] : config_.fixed_hosts)
      if (Status s = append(resolve, host + ":443:" + address.to_string()); !s)
        return std::move(s).error();
    o.set(CURLOPT_RESOLVE, resolve.get());
    transfer->keep(std::move(resolve));
  }
  if (!config_.connect_to.empty()) {
    CurlList connect_to;
    for (const auto& entry : config_.connect_to)
      if (Status s = append(connect_to, entry); !s) return std::move(s).error();
    o.set(CURLOPT_CONNECT_TO, connect_to.get());
    transfer->keep(std::move(connect_to));
  }
  if (config_.ca_file) o.set(CURLOPT_CAINFO, config_.ca_file->c_str());
  // One check covers all the options set above; on failure the transfer is dropped without having
  // been started.
  if (Status s = o.status(); !s) return std::move(s).error();
  return transfer;
}

}  // namespace http_detail

Result<HttpClient> HttpClient::build(const asio::any_io_executor& executor, ClientConfig config) {
  auto multi = http_detail::CurlMulti::create(executor);
  if (!multi) return std::move(multi).error();
  http_detail::ProxySettings proxies;
  if (config.proxy_mode == ProxyMode::FromEnvironment)
    proxies = http_detail::proxy_settings_from_environment();
  return HttpClient(std::make_shared<http_detail::ClientCore>(std::move(*multi), std::move(config),
                                                              std::move(proxies)));
}

asio::awaitable<Result<HttpResponse>> HttpClient::send(HttpRequest request) const {
  auto prepared = core_->prepare(std::move(request));
  if (!prepared) co_return std::move(prepared).error();
  std::shared_ptr<http_detail::Transfer> transfer = std::move(*prepared);
  try {
    // The waker is registered before the start is posted, so a head that arrives quickly cannot be
    // missed. The posted handler holds its own reference to the transfer, and it goes through the
    // strand because the multi may be entered only there.
    co_await core_detail::wait_for_wake([&transfer](core_detail::WakerPtr waker) {
      transfer->wait_for_head(std::move(waker));
      asio::post(transfer->multi()->strand(), [transfer] { transfer->multi()->start(transfer); });
    });
  } catch (...) {
    // Cancellation reaches the coroutine as an exception from the wait. The transfer may already
    // be running and held by the multi, so letting go of this reference alone would not end it.
    http_detail::abandon(transfer);
    throw;
  }
  if (Status head = transfer->head_result(); !head) co_return std::move(head).error();
  co_return HttpResponse(std::move(transfer));
}

}  // namespace tarvo
