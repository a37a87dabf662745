#pragma once

#include "ui/common/callback.h"
#include "ui/globals/ui_records.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

// What the settings page asks to have stored, with the system options next to the settings.
struct SaveSettingsRequest {
  UiSettings settings;
  bool login_start_changed = false;
  bool login_start = false;
  bool ncsi_disabled = false;
  bool ncsi_changed = false;

  // From the object a page hands over: `settings` and the four booleans, by these names.
  static SaveSettingsRequest from_options(const QVariantMap& options);
};

class SettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(tarvo::ui::StatusMessage status READ status WRITE set_status NOTIFY statusChanged)

 public:
  explicit SettingsState(QObject* parent) : QObject(parent) {}
  static SettingsState* create(QQmlEngine* qml, QJSEngine* js);

  StatusMessage status() const { return status_; }
  void set_status(const StatusMessage& v);

  // Empties the result line, unless a save runs: its result is still to come.
  Q_INVOKABLE void clear_status();
  Q_INVOKABLE void save_account(const QString& account, const QString& password) const {
    save_account_.invoke(account, password);
  }
  Q_INVOKABLE void save_settings(const QVariantMap& options) const {
    save_settings_.invoke(SaveSettingsRequest::from_options(options));
  }

  Callback<const QString&, const QString&>& on_save_account() { return save_account_; }
  Callback<const SaveSettingsRequest&>& on_save_settings() { return save_settings_; }

 signals:
  void statusChanged();

 private:
  StatusMessage status_;
  Callback<const QString&, const QString&> save_account_;
  Callback<const SaveSettingsRequest&> save_settings_;
};

}  // namespace tarvo::ui
