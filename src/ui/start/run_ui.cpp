/*
 * Brings up the Qt application, loads the QML main window and runs its event loop until that loop
 * is asked to quit. The order of the steps carries much of the meaning: the display check and the
 * renderer choice come before QApplication, the globals are fetched before the QML loads, and
 * handlers are installed before the watchers, whose first read may already call one. WindowGlobals
 * is the state shared between C++ and QML. The shell carries the loop phase, which the settings
 * loader and the page tasks query through a small callback.
 */
#include "ui/start/run_ui.h"

#include "platform/desktop_appearance.h"
#include "platform/exe_path.h"
#include "tarvo/build_settings.h"
#include "ui/globals/app_info.h"
#include "ui/globals/app_state.h"
#include "ui/globals/config_error_state.h"
#include "ui/start/display_check.h"
#include "ui/start/font_registration.h"
#include "ui/start/item_accessible.h"
#include "ui/pages/log_feed.h"
#include "ui/globals/log_list.h"
#include "ui/pages/page_tasks.h"
#include "ui/start/scene_graph_backend.h"
#include "ui/globals/settings_record.h"
#include "ui/globals/setup_state.h"
#include "ui/start/state_watchers.h"
#include "ui/globals/system_theme.h"
#include "ui/shell/tray.h"
#include "ui/shell/tray_app_handler.h"
#include "ui/globals/update_view.h"
#include "ui/globals/window_frame.h"
#include "ui/globals/window_globals.h"
#include "ui/shell/window_shell.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>

// Statically linked QML plugins have to be named in the program, or the linker may drop them and
// the engine would not find their types at run time.
Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

namespace tarvo::ui {

namespace {

// A running portal answers in a few milliseconds, long before the window exists; one that is
// slower costs the start no more than this, and its answer then arrives as a change.
constexpr std::chrono::milliseconds kFirstAppearanceWait{150};

// Takes the size from the string instead of searching for a terminating zero, so a zero byte
// inside the text does not cut it short.
QString to_qstring(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Fills the globals for the first screen; true when a hidden start was asked for.
bool show_first_screen(const StartScreen& start, WindowGlobals& g, PageTasks& tasks) {
  if (const auto* main = std::get_if<StartScreen::Main>(&start.value)) {
    // Settings go in before the screen changes, so what is shown for Main finds the stored values
    // and not the defaults that run_ui() set earlier.
    g.app_state()->set_settings(to_ui_settings(main->settings));
    g.app_state()->set_screen(AppState::Screen::Main);
    return main->hidden;
  }
  if (const auto* error = std::get_if<StartScreen::ConfigError>(&start.value)) {
    g.config_error_state()->set_config_path(to_qstring(error->config_path));
    // The pointer may be null; the path is then shown without a new message, and the invalid flag
    // keeps the value it had.
    if (error->error) {
      g.config_error_state()->set_error_message(to_qstring(error->error->text()));
      g.config_error_state()->set_config_invalid(error->error->kind ==
                                                 storage::ConfigLoadError::Kind::Invalid);
    }
    // The reset handler is offered only for a configuration that was read as Invalid; another kind
    // of load error leaves the reset uninstalled.
    if (g.config_error_state()->config_invalid()) tasks.install_reset_config();
    g.app_state()->set_screen(AppState::Screen::ConfigError);
    return false;
  }
  // The two other alternatives have returned above, so Setup is the one left and std::get cannot
  // throw here.
  const auto& setup = std::get<StartScreen::Setup>(start.value);
  // The values are passed by position, and the order differs from the one in StartScreen::Setup:
  // resetup comes first here but is declared last there.
  tasks.fill_ui_state({setup.resetup, setup.directory_not_empty, setup.skip_account_step});
  return false;
}

}  // namespace

Status run_ui(UiOptions options) {
  // Without a window system Qt would print to stderr and abort, skipping the shutdown.
  Result<platform::DisplayConnection> display = check_display();
  // Leaves with the error as an ordinary result, before QApplication has been constructed.
  if (!display) return std::move(display).error();
  // Asked before the toolkit starts, so that the desktop's answer is in for the first frame.
  platform::AppearanceWatch appearance = platform::AppearanceWatch::start();
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these have
  // static storage. The array ends in a null pointer, as argv does by convention, and argc does
  // not count it.
  static int argc = 1;
  static char name[] = "tarvo";
  static char* argv[] = {name, nullptr};
  choose_scene_graph_backend();
  QApplication app(argc, argv);
  // The connection from check_display() is kept until the QApplication constructor has finished,
  // and reset only then.
  display->reset();
  // The window can be hidden to the tray while the program goes on. With Qt's default, closing the
  // last visible window would end the event loop.
  QApplication::setQuitOnLastWindowClosed(false);
  const QIcon app_icon(QStringLiteral(":/tarvo/app_icon.png"));
  QApplication::setWindowIcon(app_icon);

  register_bundled_fonts();
  install_item_accessibility();

  // Declared after the application object and so destroyed before it; QML objects need the
  // application while they are torn down.
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  WindowGlobals* globals = WindowGlobals::of(&engine);
  // The wait is bounded, and follow() comes before load(), so an answer that arrives in time is in
  // the theme when the QML bindings are first evaluated. A later one reaches it as a change.
  appearance.wait_first_read(kFirstAppearanceWait);
  globals->system_theme()->follow(appearance);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvo/MainWindow.qml")));
  // A failed load leaves the root list empty, and a root object of another type makes the cast
  // give null. Both end in the error below.
  auto* window = engine.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return AppError::message("无法创建主窗口");

  LogRecordModel log_rows;
  globals->app_info()->set_version(QString::fromUtf8(build::version));
  // Placeholder values for the setup and error screens; show_first_screen() replaces them when the
  // stored settings are known.
  globals->app_state()->set_settings(UiSettings::defaults());
  globals->app_state()->set_reconnect_interval_min(kMinCheckIntervalSecs);
  globals->app_state()->set_reconnect_interval_max(kMaxCheckIntervalSecs);
  globals->log_list()->set_entries(&log_rows);
  // Declared after log_rows, so the feed that writes into the model is destroyed before the model
  // itself.
  std::optional<LogFeed> log_feed;
  if (options.log_updates) log_feed.emplace(std::move(*options.log_updates), &log_rows);

  auto* shell = new WindowShell(window, globals, options.stored_config);
  // New rows are laid out at once, also while the window is hidden.
  QObject::connect(&log_rows, &QAbstractItemModel::rowsInserted, shell,
                   &WindowShell::content_changed);
  QObject::connect(&log_rows, &QAbstractItemModel::modelReset, shell,
                   &WindowShell::content_changed);
  // The factory runs here and not in the caller because a tray service may need the toolkit, which
  // exists by now.
  auto* tray = new TrayAppHandler(
      options.make_tray ? options.make_tray() : make_system_tray(app_icon), shell);
  tray->start();

  // Hands out the current phase at the time of the call, not a copy taken now, when the loop has
  // not started yet.
  const auto loop_phase = [shell] { return shell->loop_phase(); };
  if (options.load_system_settings) {
    auto* loader = new SystemSettingsLoader(std::move(options.load_system_settings),
                                            globals->app_state(), loop_phase);
    // In place before the request below is made, so that this first request already reaches the
    // loader.
    globals->app_state()->on_load_system_settings().set_handler([loader] { loader->load(); });
  }
  // Asked on every start, whatever the first screen; the answer waits for the loop.
  globals->app_state()->load_system_settings();
  auto* page_tasks = new PageTasks(globals, std::move(options.page_storage),
                                   to_qstring(platform::data_dir().string()), loop_phase);
  // Installed before the first screen is chosen, so its pages have their save handlers from the
  // start.
  page_tasks->install_save_handlers();
  if (options.request_reconnect) {
    globals->app_state()->on_request_reconnect().set_handler(options.request_reconnect);
  }
  if (options.check_for_updates) {
    globals->update_view()->on_check_for_updates().set_handler(options.check_for_updates);
    // The update panel is enabled only together with a handler for its check.
    globals->update_view()->set_enabled(true);
  }
  if (options.download_update) {
    globals->update_view()->on_download_update().set_handler(options.download_update);
  }
  // Holds the listeners for the whole run; dropping an entry releases its listener.
  std::vector<KeepAlive> system_events;
  if (options.start_system_events) system_events = options.start_system_events();

  // Lives on the stack, so it gets no parent: a parent would try to delete it as well.
  StateWatchers watchers(globals, shell, nullptr);
  // Applies the current state at once. If that is already Online it asks for an update check,
  // which is why the update handlers are set above.
  watchers.watch_connection_status(std::move(options.connection_status));
  watchers.watch_update_status(options.update_controller, options.install_update_on_exit);

  const bool hidden = show_first_screen(options.start, *globals, *page_tasks);
  WindowFrame* frame = globals->window_frame();
  frame->on_start_resize().set_handler(
      [shell](WindowFrame::ResizeEdge edge) { shell->start_resize(edge); });
  frame->on_start_move().set_handler([shell] { shell->start_move(); });
  frame->on_close_requested().set_handler([shell] { shell->handle_window_close(); });

  // A zero timer fires on the first turn of the event loop, so the window is shown after the phase
  // has become Running. With shell as the context, the call is dropped if shell is destroyed
  // first.
  QTimer::singleShot(0, shell, [shell, hidden] { shell->show_startup_window(hidden); });
  // A signal that already stands at 1 is acted on here, so a request made during the start is not
  // lost.
  watchers.watch_window_activation(std::move(options.activation_signal));

  // Set before exec(), so the first events the loop handles already see Running.
  shell->set_loop_phase(LoopPhase::Running);
  QApplication::exec();
  tray->run_ended();
  shell->set_loop_phase(LoopPhase::Ended);
  // Released explicitly while the shell, the globals and the engine still exist, so that a
  // listener does not outlive what it may report to.
  system_events.clear();
  return {};
}

}  // namespace tarvo::ui
