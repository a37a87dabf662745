/*
 * Carries what QML shows about a configuration error: the message, the config path, whether the
 * config is invalid, and the progress and error of a reset. The values arrive through the setters
 * and reach bindings by their change signals. A reset starts in QML with reset_config, which
 * invokes the callback that C++ reaches through on_reset_config.
 */
#pragma once

#include "ui/common/callback.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class ConfigErrorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString reset_error READ reset_error WRITE set_reset_error NOTIFY reset_errorChanged)
  Q_PROPERTY(
      QString error_message READ error_message WRITE set_error_message NOTIFY error_messageChanged)
  Q_PROPERTY(QString config_path READ config_path WRITE set_config_path NOTIFY config_pathChanged)
  Q_PROPERTY(bool resetting READ resetting WRITE set_resetting NOTIFY resettingChanged)
  Q_PROPERTY(
      bool config_invalid READ config_invalid WRITE set_config_invalid NOTIFY config_invalidChanged)

 public:
  explicit ConfigErrorState(QObject* parent) : QObject(parent) {}
  static ConfigErrorState* create(QQmlEngine* qml, QJSEngine* js);

  QString reset_error() const { return reset_error_; }
  void set_reset_error(const QString& v);
  QString error_message() const { return error_message_; }
  void set_error_message(const QString& v);
  QString config_path() const { return config_path_; }
  void set_config_path(const QString& v);
  bool resetting() const { return resetting_; }
  void set_resetting(bool v);
  bool config_invalid() const { return config_invalid_; }
  void set_config_invalid(bool v);

  // Only invokes the callback: it neither sets resetting nor clears reset_error, so whoever
  // handles the request has to report both through the setters.
  Q_INVOKABLE void reset_config() const { reset_config_.invoke(); }
  Callback<>& on_reset_config() { return reset_config_; }

 signals:
  void reset_errorChanged();
  void error_messageChanged();
  void config_pathChanged();
  void resettingChanged();
  void config_invalidChanged();

 private:
  QString reset_error_;
  QString error_message_;
  QString config_path_;
  bool resetting_ = false;
  bool config_invalid_ = false;
  Callback<> reset_config_;
};

}  // namespace tarvo::ui
