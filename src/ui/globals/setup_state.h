/*
 * Holds what the setup wizard shows and passes its result to C++. C++ sets the directory, the
 * flags and the status through the setters, and change signals update the bindings. When the user
 * is done, QML calls finish_setup once with the options, account and password together, and the
 * callback reached through on_finish_setup receives them.
 */
#pragma once

#include "ui/common/callback.h"
#include "ui/globals/settings_state.h"
#include "ui/globals/ui_records.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class SetupState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool directory_not_empty READ directory_not_empty WRITE set_directory_not_empty NOTIFY
                 directory_not_emptyChanged)
  Q_PROPERTY(bool skip_account_step READ skip_account_step WRITE set_skip_account_step NOTIFY
                 skip_account_stepChanged)
  Q_PROPERTY(bool resetup READ resetup WRITE set_resetup NOTIFY resetupChanged)
  Q_PROPERTY(tarvo::ui::StatusMessage status READ status WRITE set_status NOTIFY statusChanged)
  Q_PROPERTY(QString data_directory READ data_directory WRITE set_data_directory NOTIFY
                 data_directoryChanged)

 public:
  // The parent is required, so QML gets the instance from create rather than making its own.
  explicit SetupState(QObject* parent) : QObject(parent) {}
  static SetupState* create(QQmlEngine* qml, QJSEngine* js);

  bool directory_not_empty() const { return directory_not_empty_; }
  void set_directory_not_empty(bool v);
  bool skip_account_step() const { return skip_account_step_; }
  void set_skip_account_step(bool v);
  bool resetup() const { return resetup_; }
  void set_resetup(bool v);
  StatusMessage status() const { return status_; }
  void set_status(const StatusMessage& v);
  QString data_directory() const { return data_directory_; }
  void set_data_directory(const QString& v);

  // The wizard's choices arrive as one object with the fields of SaveSettingsRequest.
  Q_INVOKABLE void finish_setup(const QVariantMap& options, const QString& account,
                                const QString& password) const;

  // The callback takes references, and the request it gets is a temporary built in finish_setup. A
  // handler that works on after returning must copy what it needs.
  Callback<const SaveSettingsRequest&, const QString&, const QString&>& on_finish_setup() {
    return finish_setup_;
  }

 signals:
  void directory_not_emptyChanged();
  void skip_account_stepChanged();
  void resetupChanged();
  void statusChanged();
  void data_directoryChanged();

 private:
  bool directory_not_empty_ = false;
  bool skip_account_step_ = false;
  bool resetup_ = false;
  // Nothing here resets the status, so it stays until set_status replaces it.
  StatusMessage status_;
  QString data_directory_;
  Callback<const SaveSettingsRequest&, const QString&, const QString&> finish_setup_;
};

}  // namespace tarvo::ui
