#include "app/update_install.h"

#include "app/storage/update_backup.h"
#include "logging/log.h"
#include "platform/file.h"
#include "platform/process_start.h"

namespace tarvo {

AppError restore_update_backup(const std::filesystem::path& exe, AppError error) {
  const auto backup = storage::update_backup_path(exe);
  auto restored = platform::replace_file(backup, exe);
  if (restored) return std::move(error).context("已恢复原版本");
  return std::move(error).context("恢复原版本失败（" + restored.error().full_form() +
                                  "），原版本位于 " + backup.string());
}

namespace {

// Without a backup nothing is installed. The update ended the window by itself, so the old
// version starts again in its place rather than leave the user with no client running.
Result<UpdateInstall> restart_old_version(const std::filesystem::path& exe,
                                          update::StagedUpdate update, AppError why) {
  { update::StagedUpdate discarded = std::move(update); }
  if (!platform::start_process(exe)) return why;
  log_message(LogLevel::Error, why.short_form(), why.full_form(), "src\\app\\mod", __LINE__);
  return UpdateInstall::KeptOld;
}

}  // namespace

Result<UpdateInstall> install_update(update::StagedUpdate update) {
  const std::filesystem::path exe = update.executable();
  const auto backup = storage::update_backup_path(exe);
  // Renaming the program onto its own name and starting the new file would leave no old
  // version behind to fall back on.
  if (backup == exe) {
    log_message(LogLevel::Error, "无法安装更新", "程序文件名已是备份文件名：" + exe.string(),
                "src\\app\\mod", __LINE__);
    return UpdateInstall::Skipped;
  }
  Result<void, platform::ReplaceFailure> replaced =
      platform::replace_keeping_backup(exe, update.update_file(), backup);
  if (!replaced) {
    platform::ReplaceFailure failure = std::move(replaced).error();
    if (failure.step == platform::ReplaceFailure::Step::Backup)
      return restart_old_version(exe, std::move(update),
                                 std::move(failure.error).context("无法备份当前版本"));
    AppError error = failure.old_in_place ? std::move(failure.error).context("已恢复原版本")
                                          : restore_update_backup(exe, std::move(failure.error));
    return std::move(error).context("无法安装更新");
  }
  {
    // The staging directory is empty now; it goes before the new version starts.
    update::StagedUpdate installed = std::move(update);
  }
  if (auto s = platform::start_process(exe); !s)
    return restore_update_backup(exe, std::move(s).error()).context("无法启动更新后的应用");
  return UpdateInstall::Started;
}

}  // namespace tarvo
