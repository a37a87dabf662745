#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

// The program's web addresses (from the build's settings) and the desktop's opener for them.
class WebLinks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString author_site READ author_site CONSTANT)
  Q_PROPERTY(QString documentation READ documentation CONSTANT)
  Q_PROPERTY(QString repository READ repository CONSTANT)
  Q_PROPERTY(QString issues READ issues CONSTANT)
  Q_PROPERTY(QString contact READ contact CONSTANT)

 public:
  // Answers whether the desktop took the address.
  using Opener = std::function<bool(const QUrl&)>;

  explicit WebLinks(QObject* parent);
  static WebLinks* create(QQmlEngine* qml, QJSEngine* js);

  static QString author_site();
  static QString documentation();
  static QString repository();
  static QString issues();
  static QString contact();
  // Where the page of the release with this tag is.
  static QString release_page(const QString& tag);

  // Hands the address to the default web browser; false when the desktop could not.
  Q_INVOKABLE bool open(const QString& address) const;
  void set_opener(Opener opener) { opener_ = std::move(opener); }

 private:
  Opener opener_;
};

}  // namespace tarvo::ui
