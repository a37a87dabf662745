#pragma once

#include "core/result.h"
#include "core/watch.h"
#include "platform/network_status.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tarvo::reconnect {

// What a new snapshot means against the last one (empty when that one could not be read).
enum class SnapshotChange : std::uint8_t {
  None,          // the same network at the same level: nothing is sent
  LevelOnly,     // the same adapter and network, another level: receivers are woken
  NewGeneration  // another network, or a snapshot missing on either side
};

SnapshotChange compare_snapshots(const std::optional<platform::NetworkSnapshot>& last,
                                 const std::optional<platform::NetworkSnapshot>& now);

// Turns network-status events into `network_generation` changes. Events may come from several
// system threads at once; each is compared against the snapshot of the one before.
class NetworkStatusHandler {
 public:
  using SnapshotSource = std::function<Result<platform::NetworkSnapshot>()>;

  // Takes the first snapshot, the reference for the first event.
  NetworkStatusHandler(WatchSender<std::uint64_t> generation, SnapshotSource source);
  NetworkStatusHandler(const NetworkStatusHandler&) = delete;
  NetworkStatusHandler& operator=(const NetworkStatusHandler&) = delete;

  void on_status_changed();

 private:
  std::mutex mutex_;
  WatchSender<std::uint64_t> generation_;
  SnapshotSource source_;
  std::optional<platform::NetworkSnapshot> last_;
};

}  // namespace tarvo::reconnect
