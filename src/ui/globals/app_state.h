/*
 * Holds the state that QML pages bind to: settings, connection, current screen, platform flags and
 * the system options. C++ and QML both write it through the setters, whose change signals keep
 * bindings current. Requests go the other way: QML calls an invokable, which invokes a callback
 * that C++ reaches through the matching on_ accessor. The login_start properties are computed from
 * system_settings_ on reading, so they have no storage that could disagree with it.
 */
#pragma once

#include "ui/common/callback.h"
#include "ui/globals/ui_records.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class AppState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool login_start_read READ login_start_read NOTIFY system_settingsChanged)
  Q_PROPERTY(bool login_start_enabled READ login_start_enabled NOTIFY system_settingsChanged)
  Q_PROPERTY(bool login_start_available READ login_start_available NOTIFY system_settingsChanged)
  Q_PROPERTY(tarvo::ui::UiSettings settings READ settings WRITE set_settings NOTIFY settingsChanged)
  Q_PROPERTY(tarvo::ui::AppState::ConnectionState connection_status READ connection_status WRITE
                 set_connection_status NOTIFY connection_statusChanged)
  Q_PROPERTY(int reconnect_interval_max READ reconnect_interval_max WRITE set_reconnect_interval_max
                 NOTIFY reconnect_interval_maxChanged)
  Q_PROPERTY(int reconnect_interval_min READ reconnect_interval_min WRITE set_reconnect_interval_min
                 NOTIFY reconnect_interval_minChanged)
  Q_PROPERTY(bool checking READ checking WRITE set_checking NOTIFY checkingChanged)
  Q_PROPERTY(tarvo::ui::AppState::Screen screen READ screen WRITE set_screen NOTIFY screenChanged)
  Q_PROPERTY(bool windows_or_macos READ windows_or_macos WRITE set_windows_or_macos NOTIFY
                 windows_or_macosChanged)
  Q_PROPERTY(bool windows READ windows WRITE set_windows NOTIFY windowsChanged)
  Q_PROPERTY(tarvo::ui::UiSystemSettings system_settings READ system_settings WRITE
                 set_system_settings NOTIFY system_settingsChanged)

 public:
  // The screen below the title bar; BeforeStart until the start picks the first one.
  enum class Screen { BeforeStart = 0, Setup = 1, Main = 2, ConfigError = 3 };
  Q_ENUM(Screen)
  // Unconfirmed: a login was sent but its result could not be confirmed.
  enum class ConnectionState { Connecting = 0, Online = 1, Offline = 2, Unconfirmed = 3 };
  Q_ENUM(ConnectionState)
  using LoginStartState = UiSystemSettings::LoginStartState;

  // Takes a required parent, so QML cannot default-construct the singleton and obtains it through
  // create instead.
  explicit AppState(QObject* parent);
  static AppState* create(QQmlEngine* qml, QJSEngine* js);

  // Derived from system_settings_, like the next two, and therefore notified by
  // system_settingsChanged; a separate write path for that record would have to emit the same
  // signal, or bindings to all three would go stale.
  bool login_start_read() const {
    return system_settings_.login_start_state != LoginStartState::NotRead;
  }
  // Two states count as enabled, On and AlsoOn. NotRead and Unavailable both give false here, so a
  // false answer alone does not mean the option was read as off.
  bool login_start_enabled() const {
    return system_settings_.login_start_state == LoginStartState::On ||
           system_settings_.login_start_state == LoginStartState::AlsoOn;
  }
  // Needs a state that was read and is not Unavailable. For example, NotRead gives read false and
  // available false, Unavailable gives true and false, and On gives true for both.
  bool login_start_available() const {
    return login_start_read() && system_settings_.login_start_state != LoginStartState::Unavailable;
  }

  UiSettings settings() const { return settings_; }
  void set_settings(const UiSettings& v);
  ConnectionState connection_status() const { return connection_status_; }
  void set_connection_status(ConnectionState v);
  int reconnect_interval_max() const { return reconnect_interval_max_; }
  void set_reconnect_interval_max(int v);
  int reconnect_interval_min() const { return reconnect_interval_min_; }
  void set_reconnect_interval_min(int v);
  bool checking() const { return checking_; }
  void set_checking(bool v);
  Screen screen() const { return screen_; }
  void set_screen(Screen v);
  bool windows_or_macos() const { return windows_or_macos_; }
  void set_windows_or_macos(bool v);
  bool windows() const { return windows_; }
  void set_windows(bool v);
  UiSystemSettings system_settings() const { return system_settings_; }
  void set_system_settings(const UiSystemSettings& v);

  // Const because it changes no property; a result shows up only once something calls
  // set_system_settings.
  Q_INVOKABLE void load_system_settings() const { load_system_settings_.invoke(); }
  Q_INVOKABLE void request_reconnect() const { request_reconnect_.invoke(); }

  // Returns a reference to the very member that load_system_settings invokes, so what C++ does to
  // it takes effect for later calls from QML.
  Callback<>& on_load_system_settings() { return load_system_settings_; }
  Callback<>& on_request_reconnect() { return request_reconnect_; }

 signals:
  void settingsChanged();
  void connection_statusChanged();
  void reconnect_interval_maxChanged();
  void reconnect_interval_minChanged();
  void checkingChanged();
  void screenChanged();
  void windows_or_macosChanged();
  void windowsChanged();
  void system_settingsChanged();

 private:
  UiSettings settings_;
  ConnectionState connection_status_ = ConnectionState::Connecting;
  int reconnect_interval_max_ = 0;
  int reconnect_interval_min_ = 0;
  bool checking_ = false;
  Screen screen_ = Screen::BeforeStart;
  // These two have no initializer, so any constructor must set them, or they would be read
  // uninitialized.
  bool windows_or_macos_;
  bool windows_;
  UiSystemSettings system_settings_;
  Callback<> load_system_settings_;
  Callback<> request_reconnect_;
};

}  // namespace tarvo::ui
