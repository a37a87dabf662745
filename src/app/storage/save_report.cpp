/*
 * Sorts the items of a save into saved and failed; a failure is logged and added to both failure
 * lists together, keeping their indexes aligned.
 */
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
  failed_items.push_back(item);
}

bool SaveReport::item_failed(std::string_view item) const {
  for (const char* failed_item : failed_items) {
    // The string_view operand makes this compare text, not pointers.
    if (item == failed_item) return true;
  }
  return false;
}

}  // namespace tarvo::storage
