#pragma once

#include "ui/shell/tray_service.h"

#include <QIcon>
#include <QMenu>

#include <memory>

namespace tarvo::ui {

class WindowShell;

// The menu of the tray icon: "显示窗口" (id "open") above "退出" (id "quit").
std::unique_ptr<QMenu> make_tray_menu(std::function<void(std::string_view id)> on_menu);

// The system's own notification area, showing `picture`; absent where no tray host runs. The
// window's icon is passed in, so that both share one set of pixels.
std::unique_ptr<TrayService> make_system_tray(const QIcon& picture);

// Makes the icon with its events routed to the shell; a failure is logged and leaves the
// program without a tray.
bool create_tray(TrayService& tray, WindowShell& shell);

}  // namespace tarvo::ui
