/*
 * Keeps the update state as one watched value and changes it inside lambdas run by the sender, so
 * that kind, error and release move together. The two begin functions check and claim in the same
 * step, so a second request finds the kind already changed and is refused. The staged update is
 * not part of that value: it waits in a slot with its own mutex.
 */
#include "update/update_status.h"

#include "logging/log.h"

namespace tarvo::update {

UpdateController::UpdateController() : sender_(make_watch(UpdateStatus{}).first) {}

bool UpdateController::begin_check() {
  return sender_.send_if_modified([](UpdateStatus& s) {
    if (s.kind != UpdateStatusKind::Idle && s.kind != UpdateStatusKind::UpToDate &&
        s.kind != UpdateStatusKind::Available)
      return false;
    s.release.reset();
    s.error_message.clear();
    s.kind = UpdateStatusKind::Checking;
    return true;
  });
}

std::optional<AvailableUpdate> UpdateController::begin_download() {
  std::optional<AvailableUpdate> copy;
  sender_.send_if_modified([&copy](UpdateStatus& s) {
    if (s.kind != UpdateStatusKind::Available || !s.release) return false;
    // A copy, because the status must keep the release for another try after a failed download.
    copy = s.release;
    s.error_message.clear();
    s.kind = UpdateStatusKind::DownloadStarting;
    return true;
  });
  return copy;
}

void UpdateController::finish_check(std::optional<AvailableUpdate> release) {
  sender_.send_modify([&release](UpdateStatus& s) {
    if (release) {
      s.release = std::move(release);
      s.kind = UpdateStatusKind::Available;
    } else {
      // begin_check has already cleared the release.
      s.kind = UpdateStatusKind::UpToDate;
    }
  });
}

void UpdateController::set_kind(UpdateStatusKind kind) {
  sender_.send_modify([kind](UpdateStatus& s) { s.kind = kind; });
}

void UpdateController::publish_download_progress(const TransferProgress& progress) {
  sender_.send_modify([&progress](UpdateStatus& s) {
    s.kind = UpdateStatusKind::Downloading;
    s.progress = progress;
  });
}

void UpdateController::publish_error(UpdateStatusKind kind, const AppError& error) {
  log_message(LogLevel::Error, error.short_form(), error.diagnostic(), "src\\app\\updates", 142);
  std::string text = error.full_form();
  sender_.send_modify([kind, &text](UpdateStatus& s) {
    s.error_message = std::move(text);
    s.kind = kind;
  });
}

void UpdateController::store_staged_update(StagedUpdate update) {
  // Declared outside the locked block, so the old update's directory is removed after the mutex is
  // released.
  std::optional<StagedUpdate> previous;
  {
    std::lock_guard lock(slot_mutex_);
    previous = std::exchange(slot_, std::move(update));
  }
}

std::optional<StagedUpdate> UpdateController::take_downloaded_update() {
  std::lock_guard lock(slot_mutex_);
  // Moving out of an optional would leave it engaged; the exchange empties the slot, so a second
  // call gives nothing.
  return std::exchange(slot_, std::nullopt);
}

}  // namespace tarvo::update
