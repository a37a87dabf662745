#include "ui/shell/tray.h"

#include "logging/log.h"
#include "ui/shell/window_shell.h"

#include <QIcon>
#include <QSystemTrayIcon>

namespace tarvo::ui {

namespace {

class SystemTray : public TrayService {
 public:
  explicit SystemTray(QIcon picture) : picture_(std::move(picture)) {}

  Status create(std::function<void(std::string_view id)> on_menu,
                std::function<void()> on_click) override {
    if (icon_) return {};
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      return AppError::message("system tray is not available");
    }
    if (picture_.isNull()) return AppError::message("the tray picture cannot be made");

    menu_ = make_tray_menu(std::move(on_menu));
    icon_ = std::make_unique<QSystemTrayIcon>(picture_);
    icon_->setToolTip(QStringLiteral("Varsa Net Client"));
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [on_click = std::move(on_click)](QSystemTrayIcon::ActivationReason r) {
                       if (r == QSystemTrayIcon::Trigger) on_click();
                     });
    icon_->show();
    return {};
  }

 private:
  QIcon picture_;
  // The icon goes before the menu it shows.
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace

std::unique_ptr<QMenu> make_tray_menu(std::function<void(std::string_view id)> on_menu) {
  auto menu = std::make_unique<QMenu>();
  const auto add = [&](const QString& text, const char* id) {
    QAction* action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, menu.get(), [on_menu, id] { on_menu(id); });
  };
  add(QStringLiteral("显示窗口"), "open");
  add(QStringLiteral("退出"), "quit");
  return menu;
}

std::unique_ptr<TrayService> make_system_tray(const QIcon& picture) {
  return std::make_unique<SystemTray>(picture);
}

bool create_tray(TrayService& tray, WindowShell& shell) {
  const Status made = tray.create([&shell](std::string_view id) { shell.on_tray_menu_event(id); },
                                  [&shell] { shell.on_tray_icon_event(); });
  if (made) return true;
  log_message(LogLevel::Error, "无法创建系统托盘", made.error().full_form(),
              "src\\ui\\window\\tray\\mod", 70);
  return false;
}

}  // namespace tarvo::ui
