#pragma once

#include "app/storage/config_state.h"
#include "app/storage/storage_request.h"
#include "core/queue.h"
#include "core/watch.h"

#include <asio/awaitable.hpp>

namespace tarvo::storage {

inline constexpr const char* kStorageStopped = "存储线程已停止";

// The requesters' side of the storage thread, and the published configuration.
class StorageHandle {
 public:
  StorageHandle(Sender<StorageRequest> requests, WatchReceiver<ConfigState> config)
      : requests_(std::move(requests)), config_(std::move(config)) {}

  const WatchReceiver<ConfigState>& config() const { return config_; }

  // Each sends one request and waits for its reply; "存储线程已停止" when the thread has
  // ended, has accepted Shutdown, or dropped the request unanswered.
  asio::awaitable<StorageReply<SetupCheck>> prepare_setup();
  asio::awaitable<StorageReply<SystemSettings>> read_system_settings();
  asio::awaitable<StorageReply<SaveOutcome>> complete_setup(Settings settings,
                                                            std::optional<Credentials> account,
                                                            SystemSettings desired);
  asio::awaitable<StorageReply<SaveOutcome>> save_settings(Settings settings,
                                                           SystemSettings desired);
  asio::awaitable<StorageReply<void>> save_account(Credentials credentials);

  // Hands the instance to the storage thread for the end; dropped when the thread is gone.
  void shutdown(PrimaryInstance instance);

 private:
  template <class T>
  asio::awaitable<StorageReply<T>> call(StorageRequest message,
                                        OneshotReceiver<StorageReply<T>> reply);

  Sender<StorageRequest> requests_;
  WatchReceiver<ConfigState> config_;
};

}  // namespace tarvo::storage
