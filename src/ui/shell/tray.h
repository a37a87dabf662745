#pragma once

#include "ui/shell/tray_service.h"

#include <QIcon>
#include <QMenu>

#include <memory>

namespace tarvo::ui {

// The menu of the tray icon: "显示窗口" (id "open") above "退出" (id "quit").
std::unique_ptr<QMenu> make_tray_menu(std::function<void(std::string_view id)> on_menu);

// The system's own notification area, showing `picture`; absent where no tray host runs. The
// window's icon is passed in, so that both share one set of pixels. On X11 it follows the tray
// hosts that start and end.
std::unique_ptr<TrayService> make_system_tray(const QIcon& picture);

}  // namespace tarvo::ui
