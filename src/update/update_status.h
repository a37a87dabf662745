#pragma once

// The one value through which the update logic and the window talk, and its writer, which also
// keeps the staged update until the exit installs it.

#include "core/app_error.h"
#include "core/watch.h"
#include "update/release_feed.h"
#include "update/staged_update.h"
#include "update/transfer.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tarvo::update {

enum class UpdateStatusKind : std::uint8_t {
  Idle,
  Checking,
  UpToDate,
  Available,
  DownloadStarting,
  Downloading,
  Verifying,
  ReadyToRestart,
};

struct UpdateStatus {
  UpdateStatusKind kind = UpdateStatusKind::Idle;
  // The latest report while Downloading.
  TransferProgress progress;
  // The last failure with all its causes joined by ": "; empty when there is none.
  std::string error_message;
  // The newer release the last check found.
  std::optional<AvailableUpdate> release;

  bool operator==(const UpdateStatus&) const = default;
};

class UpdateController {
 public:
  UpdateController();
  UpdateController(const UpdateController&) = delete;
  UpdateController& operator=(const UpdateController&) = delete;

  UpdateStatus status() const { return sender_.borrow(); }
  WatchReceiver<UpdateStatus> subscribe() const { return sender_.subscribe(); }

  // The check request, in one step under the write lock: from Idle, UpToDate or Available it
  // clears the release and the error and sets Checking. False (nothing changed) otherwise.
  bool begin_check();
  // The download request: from Available with a release it clears the error and sets
  // DownloadStarting, and gives a copy of the release. Nothing otherwise.
  std::optional<AvailableUpdate> begin_download();
  // A check's result: UpToDate, or Available with the release.
  void finish_check(std::optional<AvailableUpdate> release);
  void set_kind(UpdateStatusKind kind);

  // Downloading with this progress; the error and the release stay.
  void publish_download_progress(const TransferProgress& progress);
  // Logs the failure at level Error and shows it with `kind`; the release stays.
  void publish_error(UpdateStatusKind kind, const AppError& error);

  // Replaces the staged update; a previous one is dropped, and its directory with it.
  void store_staged_update(StagedUpdate update);
  std::optional<StagedUpdate> take_downloaded_update();

 private:
  WatchSender<UpdateStatus> sender_;
  std::mutex slot_mutex_;
  std::optional<StagedUpdate> slot_;
};

}  // namespace tarvo::update
