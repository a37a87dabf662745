/*
 * Carries the drawn frame's requests from QML to C++ handlers. QML calls an invokable method,
 * which invokes the matching callback member; the window code installs the handlers through the
 * on_ accessors.
 */
#pragma once

#include "ui/callback.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

// The drawn frame's requests; the window system does the moving, resizing and closing.
class WindowFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit WindowFrame(QObject* parent) : QObject(parent) {}
  // The factory through which the QML engine obtains a QML_SINGLETON type.
  static WindowFrame* create(QQmlEngine* qml, QJSEngine* js);

  Q_INVOKABLE void close_requested() const { close_requested_.invoke(); }
  Q_INVOKABLE void start_move() const { start_move_.invoke(); }
  // The edge number is passed on exactly as QML gave it.
  Q_INVOKABLE void start_resize(int edge) const { start_resize_.invoke(edge); }

  // Returns the member by reference, so a handler set on the result is the one that
  // close_requested() invokes.
  Callback<>& on_close_requested() { return close_requested_; }
  Callback<>& on_start_move() { return start_move_; }
  Callback<int>& on_start_resize() { return start_resize_; }

 private:
  Callback<> close_requested_;
  Callback<> start_move_;
  Callback<int> start_resize_;
};

}  // namespace tarvo::ui
