/*
 * Works out by rectangle arithmetic alone which monitor a window belongs to and where its corner
 * goes to centre it there.
 */
#include "ui/shell/window_placement.h"

#include <algorithm>
#include <limits>

namespace tarvo::ui {

namespace {

long long overlap_area(const QRect& a, const QRect& b) {
  const QRect i = a.intersected(b);
  return i.isEmpty() ? 0 : static_cast<long long>(i.width()) * i.height();
}

long long distance_squared(const QRect& monitor, const QPoint& p) {
  // QRect::right() is left + width - 1: for a monitor at 0 and 1920 wide, x = 2000 gives 2000 -
  // 1919 = 81, and an x inside gives 0.
  const long long dx = std::max({monitor.left() - p.x(), 0, p.x() - monitor.right()});
  const long long dy = std::max({monitor.top() - p.y(), 0, p.y() - monitor.bottom()});
  return dx * dx + dy * dy;
}

}  // namespace

QRect nearest_monitor(const QList<QRect>& monitors, const QRect& window) {
  QRect best;
  long long best_area = 0;
  for (const QRect& m : monitors) {
    const long long area = overlap_area(m, window);
    // Strictly greater, so equal overlaps keep the earlier monitor.
    if (area > best_area) {
      best_area = area;
      best = m;
    }
  }
  if (best_area > 0) return best;
  long long best_distance = std::numeric_limits<long long>::max();
  for (const QRect& m : monitors) {
    const long long d = distance_squared(m, window.center());
    if (d < best_distance) {
      best_distance = d;
      best = m;
    }
  }
  // Still a null rectangle when the list is empty.
  return best;
}

QPoint centred_position(const QRect& monitor, const QSize& window) {
  // A window too wide gets 0: (1920 - 2000) / 2 is -40.
  const int dx = std::max(0, (monitor.width() - window.width()) / 2);
  const int dy = std::max(0, (monitor.height() - window.height()) / 2);
  return {monitor.x() + dx, monitor.y() + dy};
}

}  // namespace tarvo::ui
