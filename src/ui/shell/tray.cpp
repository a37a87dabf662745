#include "ui/shell/tray.h"

#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <qpa/qplatformnativeinterface.h>

namespace tarvo::ui {

namespace {

// Qt's X11 platform follows the owner of the tray selection (a new host's MANAGER message on
// the root window, the old host's window ending) once anything has looked for a tray, re-docks a
// shown icon by itself and tells of each change through this signal of its native interface.
constexpr const char* kTrayWindowChanged = "systemTrayWindowChanged(QScreen*)";

class SystemTray : public QObject, public TrayService {
  Q_OBJECT

 public:
  explicit SystemTray(QIcon picture) : picture_(std::move(picture)) {}

  bool follow_hosts(std::function<void()> changed) override {
    QObject* native = QGuiApplication::platformNativeInterface();
    if (!native || native->metaObject()->indexOfSignal(kTrayWindowChanged) < 0) return false;
    host_changed_ = std::move(changed);
    return connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this,
                   SLOT(tray_window_changed()));
  }

  Status create(std::function<void(std::string_view id)> on_menu,
                std::function<void()> on_click) override {
    if (icon_) return {};
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      return AppError::io(IoKind::NotFound, "system tray is not available");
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

 private Q_SLOTS:
  void tray_window_changed() { host_changed_(); }

 private:
  QIcon picture_;
  std::function<void()> host_changed_;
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

}  // namespace tarvo::ui

#include "tray.moc"
