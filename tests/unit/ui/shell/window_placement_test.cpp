/*
 * Table-driven checks of two pure geometry functions: one picks the monitor for a window's
 * rectangle, the other gives the top-left point that centres a window on a monitor. Neither test
 * needs an application object, and each row's text is printed when it fails.
 */
#include "ui/shell/window_placement.h"

#include <gtest/gtest.h>

namespace tarvo::ui {
namespace {

const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1280, 1024);

struct NearestCase {
  const char* what;
  QRect window;
  QRect expected;
};

TEST(NearestMonitor, TheMonitorTheWindowOverlapsMostElseTheClosest) {
  // A window 520 wide at x 1600 ends at 2120, so 320 px lie left of the border at 1920 and 200
  // right of it; at x 1800 it is 120 against 320.
  const NearestCase cases[] = {
      {"inside the left one", QRect(100, 100, 520, 350), kLeft},
      {"inside the right one", QRect(2000, 300, 520, 350), kRight},
      {"mostly on the left", QRect(1600, 100, 520, 350), kLeft},
      {"mostly on the right", QRect(1800, 100, 520, 350), kRight},
      {"left of both", QRect(-900, 100, 520, 350), kLeft},
      {"below the right one", QRect(2500, 1500, 520, 350), kRight},
      {"empty, at the right one's corner", QRect(QPoint(3300, 1100), QSize(0, 0)), kRight},
  };
  for (const NearestCase& c : cases) {
    EXPECT_EQ(nearest_monitor({kLeft, kRight}, c.window), c.expected) << c.what;
  }
}

struct CentreCase {
  const char* what;
  QRect monitor;
  QSize window;
  QPoint expected;
};

TEST(CentredPosition, CentresAndNeverLeavesTheMonitorsTopLeft) {
  // (1920 - 520) / 2 = 700 and 1920 + (1280 - 520) / 2 = 2300. The 2000 px window would start at
  // -40 and is held at 0; 1401 / 2 drops its half.
  const CentreCase cases[] = {
      {"the first size on a 1920 x 1080 monitor", kLeft, QSize(520, 350), QPoint(700, 365)},
      {"at scale 2 the same monitor is 960 x 540", QRect(0, 0, 960, 540), QSize(520, 350),
       QPoint(220, 95)},
      {"a second monitor keeps its offset", kRight, QSize(520, 350), QPoint(2300, 337)},
      {"a 2000 px window on a 1920 px monitor", kLeft, QSize(2000, 350), QPoint(0, 365)},
      {"taller than the monitor", kLeft, QSize(520, 1200), QPoint(700, 0)},
      {"an odd difference rounds toward zero", QRect(0, 0, 1921, 1081), QSize(520, 350),
       QPoint(700, 365)},
      {"exactly as large", QRect(10, 20, 520, 350), QSize(520, 350), QPoint(10, 20)},
  };
  for (const CentreCase& c : cases) {
    EXPECT_EQ(centred_position(c.monitor, c.window), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tarvo::ui
