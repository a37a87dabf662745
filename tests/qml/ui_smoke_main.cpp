// Shows the real main window on the main screen and saves what it draws.
// Usage: tarvo_ui_smoke OUTPUT.png

#include "ui/app_state.h"
#include "ui/font_registration.h"
#include "ui/window_event_state.h"
#include "ui/window_globals.h"
#include "ui/window_shell.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QGuiApplication app(argc, argv);
  tarvo::ui::register_bundled_fonts();

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  auto* globals = tarvo::ui::WindowGlobals::of(&engine);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvo/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  new tarvo::ui::WindowShell(window, globals, {});
  globals->app_state()->set_screen(tarvo::ui::AppState::Screen::Main);
  window->resize(720, 480);
  window->show();

  int result = 1;
  const QString output = QString::fromLocal8Bit(argv[1]);
  // The content fades in over 500 ms once the first frame is out.
  QTimer::singleShot(2000, &app, [&] {
    const bool revealed = !globals->window_event_state()->content_hidden();
    const QImage image = window->grabWindow();
    result = revealed && !image.isNull() && image.save(output) ? 0 : 1;
    QCoreApplication::exit(result);
  });
  QGuiApplication::exec();
  return result;
}
