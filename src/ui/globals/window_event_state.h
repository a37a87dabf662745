/*
 * Mirrors the window's condition as four flags that QML can bind to. They are plain storage:
 * values come in through the setters, from C++ or from QML, as the properties are writable, and
 * each flag has its own change signal. Nothing here asks the window system or derives one flag
 * from another.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class WindowEventState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(
      bool focus_visible READ focus_visible WRITE set_focus_visible NOTIFY focus_visibleChanged)
  Q_PROPERTY(bool maximized READ maximized WRITE set_maximized NOTIFY maximizedChanged)
  Q_PROPERTY(bool minimized READ minimized WRITE set_minimized NOTIFY minimizedChanged)
  Q_PROPERTY(
      bool content_hidden READ content_hidden WRITE set_content_hidden NOTIFY content_hiddenChanged)

 public:
  explicit WindowEventState(QObject* parent) : QObject(parent) {}
  static WindowEventState* create(QQmlEngine* qml, QJSEngine* js);

  bool focus_visible() const { return focus_visible_; }
  void set_focus_visible(bool v);
  bool maximized() const { return maximized_; }
  void set_maximized(bool v);
  bool minimized() const { return minimized_; }
  void set_minimized(bool v);
  bool content_hidden() const { return content_hidden_; }
  void set_content_hidden(bool v);

 signals:
  void focus_visibleChanged();
  void maximizedChanged();
  void minimizedChanged();
  void content_hiddenChanged();

 private:
  bool focus_visible_ = false;
  bool maximized_ = false;
  bool minimized_ = false;
  // Unlike the other flags this starts true: the content counts as hidden until
  // set_content_hidden(false).
  bool content_hidden_ = true;
};

}  // namespace tarvo::ui
