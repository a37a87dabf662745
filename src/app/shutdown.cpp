#include "app/shutdown.h"

#include "platform/credential_store.h"

namespace tarvo {

Result<ShutdownResult> shutdown_background_services(
    AppServices services, std::optional<TaskHandle<std::uint8_t>> execute_check,
    std::chrono::milliseconds storage_limit) {
  Runtime& runtime = *services.runtime;

  // From here on new starts find no pipe and keep retrying while the lock is still held.
  if (services.primary.server) runtime.block_on(services.primary.server->shutdown());

  services.auto_check_switch.reset();  // closing the switch ends the scheduler
  std::optional<AppError> scheduler_error;
  Result<void, JoinError> scheduler_end = services.scheduler.join_blocking();
  if (!scheduler_end.ok())
    scheduler_error =
        join_error_with_context(scheduler_end.error(), "network scheduler stopped unexpectedly");

  std::uint8_t exit_code = 0;
  if (execute_check) {
    Result<std::uint8_t, JoinError> check = execute_check->join_blocking();
    exit_code = check.ok() ? check.value() : 1;
  }

  // An unanswered keyring prompt would otherwise hold the process, and its lock, until answered.
  platform::dismiss_credential_prompts();
  services.storage.shutdown(std::move(services.primary));
  std::optional<Result<PrimaryInstance>> storage_end;
  std::optional<AppError> storage_error;
  switch (services.storage_exit.recv_blocking_for(storage_limit, storage_end)) {
    case RecvStatus::Item:
      // recv_blocking_for fills storage_end whenever it hands over an item.
      // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
      if (!storage_end->ok()) storage_error = std::move(*storage_end).error();
      break;
    case RecvStatus::TimedOut:
      storage_error = AppError::io(IoKind::TimedOut, "等待存储线程退出超时");
      break;
    case RecvStatus::Ended: storage_error = AppError::message("存储线程意外停止"); break;
  }

  services.runtime->shutdown();
  services.runtime.reset();

  if (scheduler_error) return std::move(*scheduler_error);
  if (storage_error)
    return std::move(*storage_error).context("could not finish storage operations");
  // Without a storage error an item came in, and it was the instance.
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
  return ShutdownResult{exit_code, std::move(storage_end->value())};
}

}  // namespace tarvo
