/*
 * Holds a maximised press until the pointer's Manhattan distance reaches the limit: with 10, a
 * move by (6, 4) is enough.
 */
#include "ui/shell/move_gesture.h"

namespace tarvo::ui {

bool MoveGesture::press(bool maximised, QPointF at) {
  if (!maximised) {
    waiting_from_.reset();
    return true;
  }
  waiting_from_ = at;
  return false;
}

bool MoveGesture::moved(QPointF to, int drag_distance) {
  if (!waiting_from_ || (to - *waiting_from_).manhattanLength() < drag_distance) return false;
  waiting_from_.reset();
  return true;
}

}  // namespace tarvo::ui
