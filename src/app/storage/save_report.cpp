#include "app/storage/save_report.h"

#include "logging/log.h"

namespace tarvo::storage {

void SaveReport::push(const char* item, std::optional<AppError> error) {
  if (!error) {
    saved.push_back(item);
    return;
  }
  const std::string chain = error->full_form();
  log_message(LogLevel::Error, std::string(item) + "保存失败", chain, "src\\app\\storage\\settings",
              28);
  failed.push_back(std::string(item) + "：" + chain);
}

}  // namespace tarvo::storage
