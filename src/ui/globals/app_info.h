/*
 * Gives QML the application's name and version as a singleton. The name is a literal and declared
 * CONSTANT, so it has no change signal; the version is empty until set_version supplies it.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class AppInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString app_name READ app_name CONSTANT)
  Q_PROPERTY(QString version READ version WRITE set_version NOTIFY versionChanged)

 public:
  explicit AppInfo(QObject* parent) : QObject(parent) {}
  static AppInfo* create(QQmlEngine* qml, QJSEngine* js);

  QString app_name() const { return QStringLiteral("Varsa Net Client"); }
  QString version() const { return version_; }
  void set_version(const QString& v);

 signals:
  void versionChanged();

 private:
  QString version_;
};

}  // namespace tarvo::ui
