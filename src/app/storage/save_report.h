#pragma once

#include "core/app_error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::storage {

// Item names of a save.
inline constexpr const char* kItemConfig = "应用配置";
inline constexpr const char* kItemLoginStart = "登录时启动";
inline constexpr const char* kItemNcsi = "Windows 认证弹窗";

// The outcome of one save, item by item.
struct SaveReport {
  std::vector<const char*> saved;
  // "<item>：<full chain>"
  std::vector<std::string> failed;
  // The items of `failed`, in the same order, for callers that act on which item failed.
  std::vector<const char*> failed_items;

  // Without an error the item counts as saved; with one it is logged and listed as failed.
  void push(const char* item, std::optional<AppError> error = std::nullopt);
  bool item_failed(std::string_view item) const;
};

}  // namespace tarvo::storage
