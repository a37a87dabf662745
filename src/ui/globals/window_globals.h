/*
 * Declares the holder of the window's global objects, with a getter for each. Code that has an
 * engine calls of() and then a getter, and so works on the very object that QML sees. The
 * constructor fills the pointers and nothing reassigns them, so a getter keeps returning the same
 * object.
 */
#pragma once

#include <QObject>

class QQmlEngine;

namespace tarvo::ui {

// Forward declarations suffice for pointers; code that uses a returned object must include that
// class's own header.
class AppInfo;
class AppState;
class ConfigErrorState;
class LogList;
class SettingsState;
class SetupState;
class SystemTheme;
class UpdateView;
class WebLinks;
class WindowEventState;
class WindowFrame;

// The one set of global singletons of an engine's window; the engine owns it.
class WindowGlobals : public QObject {
  Q_OBJECT

 public:
  // Pass the engine as parent, or of() will not find this set.
  explicit WindowGlobals(QObject* parent);

  // The engine's set, made on first use.
  static WindowGlobals* of(QQmlEngine* engine);
  // The operating-system answer the window starts with.
  static bool os_is_windows_or_macos();
  static bool os_is_windows();

  AppInfo* app_info() const { return app_info_; }
  AppState* app_state() const { return app_state_; }
  ConfigErrorState* config_error_state() const { return config_error_state_; }
  LogList* log_list() const { return log_list_; }
  SystemTheme* system_theme() const { return system_theme_; }
  SettingsState* settings_state() const { return settings_state_; }
  SetupState* setup_state() const { return setup_state_; }
  UpdateView* update_view() const { return update_view_; }
  WebLinks* web_links() const { return web_links_; }
  WindowFrame* window_frame() const { return window_frame_; }
  WindowEventState* window_event_state() const { return window_event_state_; }

 private:
  // Plain pointers, as the objects are made with the set as their parent and are deleted through
  // it.
  AppInfo* app_info_;
  AppState* app_state_;
  ConfigErrorState* config_error_state_;
  LogList* log_list_;
  SystemTheme* system_theme_;
  SettingsState* settings_state_;
  SetupState* setup_state_;
  UpdateView* update_view_;
  WebLinks* web_links_;
  WindowFrame* window_frame_;
  WindowEventState* window_event_state_;
};

}  // namespace tarvo::ui
