#pragma once

// What the update tasks run with. One per process: the download lock and the resume cache live
// here, in memory only.

#include "core/async_mutex.h"
#include "networking/http_client.h"
#include "update/signature.h"
#include "update/update_env.h"

#include <asio/io_context.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvo::update {

// The bytes received so far of the file that `key` names, from byte 0 on; guarded by the
// download lock.
struct ResumeCache {
  std::string data;
  std::optional<Sha256> key;

  void clear() {
    data = std::string();
    key.reset();
  }
};

class UpdateService {
 public:
  // `client` gives the shared update client (built on first use, on the network runtime).
  UpdateService(std::function<const HttpClient&()> client, UpdateEnv env,
                asio::io_context::executor_type blocking)
      : client_(std::move(client)), env_(std::move(env)), blocking_(std::move(blocking)) {}
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  const HttpClient& client() const { return client_(); }
  const UpdateEnv& env() const { return env_; }
  asio::io_context::executor_type blocking() const { return blocking_; }

  AsyncMutex download_lock;
  ResumeCache resume_cache;

 private:
  std::function<const HttpClient&()> client_;
  UpdateEnv env_;
  asio::io_context::executor_type blocking_;
};

}  // namespace tarvo::update
