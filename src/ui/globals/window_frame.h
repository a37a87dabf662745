#pragma once

#include "ui/common/callback.h"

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
  // The edge or corner a resize starts from.
  enum class ResizeEdge {
    Top = 0,
    Right = 1,
    Bottom = 2,
    Left = 3,
    TopRight = 4,
    TopLeft = 5,
    BottomRight = 6,
    BottomLeft = 7,
  };
  Q_ENUM(ResizeEdge)

  explicit WindowFrame(QObject* parent) : QObject(parent) {}
  static WindowFrame* create(QQmlEngine* qml, QJSEngine* js);

  Q_INVOKABLE void close_requested() const { close_requested_.invoke(); }
  Q_INVOKABLE void start_move() const { start_move_.invoke(); }
  Q_INVOKABLE void start_resize(tarvo::ui::WindowFrame::ResizeEdge edge) const {
    start_resize_.invoke(edge);
  }

  Callback<>& on_close_requested() { return close_requested_; }
  Callback<>& on_start_move() { return start_move_; }
  Callback<ResizeEdge>& on_start_resize() { return start_resize_; }

 private:
  Callback<> close_requested_;
  Callback<> start_move_;
  Callback<ResizeEdge> start_resize_;
};

}  // namespace tarvo::ui
