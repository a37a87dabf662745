#pragma once

// A curl multi handle driven by Asio: curl tells which sockets to watch and when to call it back;
// every call into the multi happens on one strand.

#include "core/result.h"

#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <curl/curl.h>

#include <memory>
#include <unordered_map>

namespace tarvo::http_detail {

class Transfer;

class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
 public:
  using Strand = asio::strand<asio::any_io_executor>;

  static Result<std::shared_ptr<CurlMulti>> create(const asio::any_io_executor& executor);
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  const Strand& strand() const { return strand_; }

  // On the strand only.
  void start(const std::shared_ptr<Transfer>& transfer);
  // Takes a transfer out of the multi before curl has finished it; closes its connection.
  void stop(Transfer& transfer);

 private:
  struct Watch;
  explicit CurlMulti(const asio::any_io_executor& executor);
  static int on_socket(CURL* easy, curl_socket_t fd, int what, void* self, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* self);
  void arm(const std::shared_ptr<Watch>& watch);
  void act(curl_socket_t fd, int events);
  void collect_finished();

  CURLM* multi_ = nullptr;
  Strand strand_;
  asio::steady_timer timer_;
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> running_;
};

}  // namespace tarvo::http_detail
