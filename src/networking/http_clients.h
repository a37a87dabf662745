#pragma once

#include "networking/endpoints.h"
#include "networking/http_client.h"

#include <asio/any_io_executor.hpp>

#include <mutex>
#include <optional>

namespace tarvo {

// The three clients that every task shares, each built on its first use (by whichever caller
// comes first; the others wait) and kept for the object's lifetime. The program has one.
class SharedHttpClients {
 public:
  SharedHttpClients(asio::any_io_executor executor, CampusEndpoints endpoints);
  SharedHttpClients(const SharedHttpClients&) = delete;
  SharedHttpClients& operator=(const SharedHttpClients&) = delete;

  // Plain HTTP inside the campus network: the probe, the re-check, the dormitory login. Never
  // uses a proxy.
  const HttpClient& campus_http_client();
  // The staff portal: HTTPS only, its host name connected to its fixed address.
  const HttpClient& srun_https_client();
  // The self-update: HTTPS only, up to 5 redirects, connect limit 10 s, read limit 60 s.
  const HttpClient& update_http_client();

 private:
  template <class MakeConfig>
  const HttpClient& build_once(std::once_flag& once, std::optional<HttpClient>& client,
                               MakeConfig make_config, const char* failure);

  asio::any_io_executor executor_;
  CampusEndpoints endpoints_;
  std::once_flag campus_once_, srun_once_, update_once_;
  std::optional<HttpClient> campus_, srun_, update_;
};

}  // namespace tarvo
