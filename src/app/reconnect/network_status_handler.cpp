/*
 * Compares the network snapshot read at each event with the last one kept, and notifies the
 * watch's receivers when they differ. A snapshot that cannot be read is kept as empty, so the next
 * event counts as a new generation too.
 */
#include "app/reconnect/network_status_handler.h"

namespace tarvo::reconnect {
namespace {

std::optional<platform::NetworkSnapshot> readable(Result<platform::NetworkSnapshot> r) {
  if (!r) return std::nullopt;
  return std::move(r).value();
}

}  // namespace

SnapshotChange compare_snapshots(const std::optional<platform::NetworkSnapshot>& last,
                                 const std::optional<platform::NetworkSnapshot>& now) {
  if (!last || !now) return SnapshotChange::NewGeneration;
  if (last->adapter_id != now->adapter_id || last->network_id != now->network_id)
    return SnapshotChange::NewGeneration;
  if (last->connectivity_level != now->connectivity_level) return SnapshotChange::LevelOnly;
  return SnapshotChange::None;
}

// last_ is filled through the member source_, the parameter being moved from by then; this needs
// source_ declared before last_.
NetworkStatusHandler::NetworkStatusHandler(WatchSender<std::uint64_t> generation,
                                           SnapshotSource source)
    : generation_(std::move(generation)), source_(std::move(source)), last_(readable(source_())) {}

void NetworkStatusHandler::on_status_changed() {
  // Held while the snapshot is read as well: otherwise two threads could store theirs in the wrong
  // order and the older one would become the reference.
  std::lock_guard lock(mutex_);
  auto now = readable(source_());
  const SnapshotChange change = compare_snapshots(last_, now);
  if (change == SnapshotChange::None) return;
  last_ = std::move(now);
  const bool advance = change == SnapshotChange::NewGeneration;
  // For LevelOnly a generation of 5 stays 5 and the receivers are still woken; for NewGeneration
  // it becomes 6.
  generation_.send_modify([advance](std::uint64_t& g) {
    if (advance) ++g;
  });
}

}  // namespace tarvo::reconnect
