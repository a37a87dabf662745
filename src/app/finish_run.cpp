/*
 * Ends a run in fixed steps, where the first failure decides the result and keeps the update from
 * being installed.
 */
#include "app/finish_run.h"

#include "app/shutdown.h"
#include "app/update_install.h"

namespace tarvo {

Result<std::uint8_t> finish_run(AppServices services,
                                std::optional<TaskHandle<std::uint8_t>> execute_check,
                                std::optional<AppError> held,
                                std::optional<update::StagedUpdate> staged,
                                std::chrono::milliseconds storage_limit) {
  // Whatever the shutdown hands back lives in this local until the function returns, and so
  // outlasts install_update().
  Result<ShutdownResult> ended =
      shutdown_background_services(std::move(services), std::move(execute_check), storage_limit);
  if (!ended) return std::move(ended).error();
  // An error from the run itself also leaves here, before the install.
  if (held) return std::move(*held);
  if (!staged) return ended->exit_code;
  Result<UpdateInstall> installed = install_update(std::move(*staged));
  if (!installed) return std::move(installed).error();
  // The new version runs in place of this one, whatever this run's own result was.
  if (*installed == UpdateInstall::Started) return 0;
  return ended->exit_code;
}

}  // namespace tarvo
