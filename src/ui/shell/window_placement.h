#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarvo::ui {

// The monitor the window overlaps most, else the one nearest to it.
QRect nearest_monitor(const QList<QRect>& monitors, const QRect& window);

// The top-left corner that centres a window on a monitor, never left of or above it.
QPoint centred_position(const QRect& monitor, const QSize& window);

}  // namespace tarvo::ui
