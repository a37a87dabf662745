#include "app/storage/update_backup.h"

#include "logging/log.h"
#include "platform/file_busy.h"

#include <system_error>
#include <thread>

namespace tarvo::storage {

std::filesystem::path update_backup_path(const std::filesystem::path& exe) {
  return std::filesystem::path(exe).replace_extension("tarvo-backup");
}

void remove_update_backup(const std::filesystem::path& exe, const RemoveFile& remove,
                          std::chrono::milliseconds retry_for) {
  const std::filesystem::path backup = update_backup_path(exe);
  // Started from the backup itself: deleting it would delete the running program.
  if (backup == exe) return;
  const auto deadline = std::chrono::steady_clock::now() + retry_for;
  while (true) {
    Status removed = remove(backup);
    if (removed || removed.error().io_kind() == IoKind::NotFound) return;
    if (std::chrono::steady_clock::now() >= deadline || !platform::is_file_busy(removed.error())) {
      // A read-only directory refuses even to delete what is not there.
      std::error_code ec;
      if (std::filesystem::symlink_status(backup, ec).type() ==
          std::filesystem::file_type::not_found)
        return;
      log_message(LogLevel::Warn, "无法清理更新备份", removed.error().full_form(),
                  "src\\app\\storage\\worker", 35);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace tarvo::storage
