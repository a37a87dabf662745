/*
 * Connects the window's two requests to background work, with two tasks for each: one does the
 * work, the other joins it and publishes the outcome. The start functions claim the transition in
 * the controller before they spawn, so a refused request starts nothing. The joining tasks tell a
 * work task that stopped unexpectedly from one that returned an error, and in both cases go back
 * to a kind from which the user can try again.
 */
#include "update/update_tasks.h"

#include "logging/log.h"
#include "update/download.h"
#include "update/release_query.h"

namespace tarvo::update {
namespace {

// Takes the service by value: env() returns a reference into it, which must stay valid while the
// query is suspended.
asio::awaitable<ReleaseQueryResult> query_release(std::shared_ptr<UpdateService> service) {
  ReleaseQueryResult result = co_await fetch_latest_release(service->client(), service->env());
  co_return result;
}

}  // namespace

bool start_update_check(Runtime& runtime, const std::shared_ptr<UpdateController>& controller,
                        const std::shared_ptr<UpdateService>& service) {
  if (!controller->begin_check()) return false;
  TaskHandle<ReleaseQueryResult> query = runtime.spawn(query_release(service));
  (void)runtime.spawn(check_for_updates_task(controller, std::move(query)));
  return true;
}

bool start_update_download(Runtime& runtime, const std::shared_ptr<UpdateController>& controller,
                           const std::shared_ptr<UpdateService>& service) {
  std::optional<AvailableUpdate> release = controller->begin_download();
  if (!release) return false;
  // Copied before the release is moved into the download; the log line at the end still needs it.
  std::string tag_name = release->tag_name;
  TaskHandle<Result<StagedUpdate>> download =
      runtime.spawn(download_update(std::move(*release), controller, service));
  (void)runtime.spawn(download_update_task(controller, std::move(tag_name), std::move(download)));
  return true;
}

asio::awaitable<void> check_for_updates_task(std::shared_ptr<UpdateController> controller,
                                             TaskHandle<ReleaseQueryResult> query) {
  Result<ReleaseQueryResult, JoinError> joined = co_await query.join();
  if (!joined) {
    // Back to Idle, not Available, since begin_check cleared the release.
    controller->publish_error(UpdateStatusKind::Idle,
                              join_error_with_context(joined.error(), "检查更新的任务意外停止"));
    co_return;
  }
  ReleaseQueryResult result = std::move(joined).value();
  if (!result) {
    controller->publish_error(UpdateStatusKind::Idle, result.error());
    co_return;
  }
  controller->finish_check(std::move(result).value());
}

asio::awaitable<void> download_update_task(std::shared_ptr<UpdateController> controller,
                                           std::string tag_name,
                                           TaskHandle<Result<StagedUpdate>> download) {
  Result<Result<StagedUpdate>, JoinError> joined = co_await download.join();
  if (!joined) {
    // The release is still in the status, so the download can be started again without a new
    // check.
    controller->publish_error(UpdateStatusKind::Available,
                              join_error_with_context(joined.error(), "下载更新的任务意外停止"));
    co_return;
  }
  Result<StagedUpdate> staged = std::move(joined).value();
  if (!staged) {
    controller->publish_error(UpdateStatusKind::Available, staged.error());
    co_return;
  }
  // Stored before ReadyToRestart is published, so that whoever reacts to that kind finds the
  // update in the slot.
  controller->store_staged_update(std::move(staged).value());
  log_message(LogLevel::Info, "版本 " + tag_name + " 已下载并验签，正在准备重启",
              "src\\app\\updates", __LINE__);
  controller->set_kind(UpdateStatusKind::ReadyToRestart);
}

}  // namespace tarvo::update
