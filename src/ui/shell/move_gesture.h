#pragma once

#include <QPointF>

#include <optional>

namespace tarvo::ui {

// When a press on the window's move area hands the window to the system's move. A restored
// window moves at once. A maximised one waits until the held pointer has travelled the drag
// distance: a system move takes the pointer away from the window, so the second click of the
// double-click that restores a maximised window would never arrive.
class MoveGesture {
 public:
  // A press of the move area at `at` (global position); true when the move starts now.
  bool press(bool maximised, QPointF at);
  // The held pointer is at `to`; true once, when it has passed `drag_distance` from the press.
  bool moved(QPointF to, int drag_distance);
  // The button went up or a double-click arrived: nothing is waiting any more.
  void end() { waiting_from_.reset(); }

 private:
  std::optional<QPointF> waiting_from_;
};

}  // namespace tarvo::ui
