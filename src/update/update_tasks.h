#pragma once

// The window's two update requests and the tasks that publish what the work they start ends
// with. The handlers of UpdateView.check_for_updates and UpdateView.download_update call the
// start functions on the UI thread.

#include "core/runtime.h"
#include "core/task.h"
#include "update/release_feed.h"
#include "update/staged_update.h"
#include "update/update_service.h"
#include "update/update_status.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace tarvo::update {

using ReleaseQueryResult = Result<std::optional<AvailableUpdate>>;

// From Idle, UpToDate or Available: Checking, then the query and its task on the runtime.
// False when the state allows no check (nothing is started).
bool start_update_check(Runtime& runtime, const std::shared_ptr<UpdateController>& controller,
                        const std::shared_ptr<UpdateService>& service);
// From Available with a release: DownloadStarting, then the download and its task.
bool start_update_download(Runtime& runtime, const std::shared_ptr<UpdateController>& controller,
                           const std::shared_ptr<UpdateService>& service);

// UpToDate, Available with the release, or Idle with the error.
asio::awaitable<void> check_for_updates_task(std::shared_ptr<UpdateController> controller,
                                             TaskHandle<ReleaseQueryResult> query);
// ReadyToRestart with the update staged in the controller, or Available with the error.
asio::awaitable<void> download_update_task(std::shared_ptr<UpdateController> controller,
                                           std::string tag_name,
                                           TaskHandle<Result<StagedUpdate>> download);

}  // namespace tarvo::update
