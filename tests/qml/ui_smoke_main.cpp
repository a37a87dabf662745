// Starts the real window the way the program does and checks what a person sees on the main
// screen: the window centred at its first size, no resize indicator lit, the retry button with
// its whole label, and no item of the overview or of a scrolled logs page outside the page area.
// Saves pictures of both pages in both colour schemes. With --window-manager it also
// double-clicks the move area of the maximised window with the real pointer, which must restore
// it.
// Usage: tarvo_ui_smoke OUTPUT_DIRECTORY [--window-manager]

#include "core/queue.h"
#include "logging/log_command.h"
#include "ui/start/run_ui.h"
#include "ui/globals/system_theme.h"
#include "ui/globals/window_event_state.h"
#include "ui/globals/window_globals.h"
#include "ui/shell/window_placement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::ui {
namespace {

// Drives the window through a scripted list of steps on its own event loop and turns the findings
// into an exit code. main queues sample log records and gives run_ui fixed callbacks;
// start_system_events then builds the steps and posts run_steps, which runs each one once its
// condition holds or its wait has run out. The steps call the checks, which report through fault
// and count here. Their order matters, because a step sets up the page, scheme or window state
// that the next one waits for and examines.
int faults = 0;

// Records the problem and returns, so a caller that cannot go on without a missing item has to
// return by itself, as check_retry_button does.
void fault(const QString& what) {
  ++faults;
  std::fprintf(stderr, "FAULT: %s\n", qPrintable(what));
}

// Searches afresh on each call and gives null while no such window exists. The first step's
// condition tests for null; later steps and the helpers use the result directly, so none of them
// belongs before that step.
QQuickWindow* main_window() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->objectName() == QStringLiteral("MainWindow")) {
      return qobject_cast<QQuickWindow*>(window);
    }
  }
  return nullptr;
}

WindowGlobals* globals() { return WindowGlobals::of(qmlEngine(main_window())); }

// The first item named `name` in the visual tree below `root`.
QQuickItem* find_item(QQuickItem* root, const QString& name) {
  // Depth first: a child's whole subtree is searched before its next sibling, and `root` itself is
  // not tested. Where a name occurs more than once, this order decides which item is found.
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = find_item(child, name)) return found;
  }
  return nullptr;
}

QQuickItem* item(const char* name) {
  return find_item(main_window()->contentItem(), QString::fromLatin1(name));
}

QString describe(const QRectF& r) {
  return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Scene coordinates are the window's logical pixels; code that reads a grabbed image has to scale
// them by the device pixel ratio.
QRectF scene_rect(const QQuickItem* i) {
  return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
}

// Runs the steps one after the other on the event loop; a step waits until `ready` holds, for
// at most 5 s, and then runs.
struct Step {
  // Completes the message "timed out waiting for ...", so it names the awaited state, not the
  // action.
  QString what;
  // Polled about every 20 ms until it holds, so it may keep state between calls, as after_ms does.
  std::function<bool()> ready;
  std::function<void()> run;
};

// The position and the time waited travel in the arguments, and each timer's copy of the pointer
// keeps the list alive. `waited` adds a nominal 20 ms per retry: after 250 retries it is 5000, and
// the next failed test counts as a fault. A slow event loop makes the real wait longer.
void run_steps(std::shared_ptr<std::vector<Step>> steps, std::size_t next = 0, int waited = 0) {
  if (next == steps->size()) {
    QCoreApplication::exit(faults == 0 ? 0 : 1);
    return;
  }
  Step& step = (*steps)[next];
  if (!step.ready()) {
    if (waited < 5000) {
      // A timer instead of a blocking wait, since the window needs the event loop to paint and
      // animate, and the condition could otherwise not come true.
      QTimer::singleShot(20, qApp, [=] { run_steps(steps, next, waited + 20); });
      return;
    }
    // Go on all the same, so that one run reports every fault.
    fault(QStringLiteral("timed out waiting for ") + step.what);
  }
  step.run();
  // Posted, not called, so that control returns to the event loop between steps; `waited` starts
  // again at 0.
  QTimer::singleShot(0, qApp, [=] { run_steps(steps, next + 1); });
}

// Lets the transitions (at most 500 ms) finish before the next step looks.
std::function<bool()> after_ms(int ms) {
  // -1 means not started: the time runs from the first poll, not from when the list is built. It
  // is shared because copies of the std::function must see the same start. With 700, the first
  // poll gives 0 >= 700, false, and polls pass once 700 ms have gone by. Keep `ms` below the 5000
  // of run_steps, and use each result for one step only.
  auto since = std::make_shared<qint64>(-1);
  return [since, ms] {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (*since < 0) *since = now;
    return now - *since >= ms;
  };
}

// Works from the whole screen geometry and the frame with its decorations. The monitor is the one
// nearest to the frame's present place, so the answer can change while the window is still being
// moved.
QPoint expected_position() {
  QQuickWindow* w = main_window();
  QList<QRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) monitors << screen->geometry();
  const QRect frame = w->frameGeometry();
  return centred_position(nearest_monitor(monitors, frame), frame.size());
}

// The size is compared without the window manager's frame, the position with it.
void check_window_placement() {
  QQuickWindow* w = main_window();
  if (w->size() != QSize(520, 350)) {
    fault(QStringLiteral("the window is %1 x %2, not its first size 520 x 350")
              .arg(w->width())
              .arg(w->height()));
  }
  const QRect screen = w->screen()->geometry();
  const QRect frame = w->frameGeometry();
  if (!screen.contains(frame)) fault(QStringLiteral("the window leaves the screen"));
  if (frame.topLeft() != expected_position()) {
    fault(QStringLiteral("the window is at %1, %2, not centred").arg(frame.x()).arg(frame.y()));
  }
}

// A missing indicator is a fault too, so that a renamed item cannot pass unnoticed.
void check_no_resize_indicator_lit() {
  for (const char* name :
       {"resize_bottom_left", "resize_top_left", "resize_bottom_right", "resize_top_right",
        "resize_bottom", "resize_top", "resize_left", "resize_right"}) {
    QQuickItem* group = item(name);
    if (!group) {
      fault(QStringLiteral("no %1").arg(QLatin1String(name)));
    } else if (group->opacity() > 0) {
      fault(QStringLiteral("%1 is lit with the pointer away from it").arg(QLatin1String(name)));
    }
  }
}

void check_retry_button() {
  QQuickItem* button = item("retry_button");
  QQuickItem* label = button ? find_item(button, QStringLiteral("button_label")) : nullptr;
  if (!label) {
    fault(QStringLiteral("no retry button label"));
    return;
  }
  // Text widths can be fractional, so the label's is rounded up: 55.3 becomes 56, and the button
  // must be exactly 24 + 20 + 5 + 56 = 105 wide.
  const double natural = std::ceil(label->implicitWidth());
  if (button->width() != 24 + 20 + 5 + natural) {
    fault(QStringLiteral("the retry button is %1 px wide, not %2")
              .arg(button->width())
              .arg(24 + 20 + 5 + natural));
  }
  if (!label->isVisible() || label->width() < natural ||
      label->property("lineCount").toInt() != 1) {
    fault(QStringLiteral("the retry button's label is cut: %1 of %2 px")
              .arg(label->width())
              .arg(natural));
  }
}

// Every item a person can see lies inside `area`; what a clipping item holds is cut by it.
void check_inside(QQuickItem* parent, const QRectF& area, const QString& page) {
  for (QQuickItem* child : parent->childItems()) {
    // Skips the whole subtree, since children of an invisible or fully transparent item are not
    // seen either. An item without a size is different: its own box is not tested, but its
    // children still are.
    if (!child->isVisible() || child->opacity() <= 0) continue;
    if (child->width() > 0 && child->height() > 0) {
      const QRectF r = scene_rect(child);
      // Half a pixel of tolerance on each side absorbs fractional positions: with an area ending
      // at 500, an item may end at 500.5 but not at 500.6.
      if (!area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r)) {
        fault(QStringLiteral("%1: %2 %3 lies outside the page area %4")
                  .arg(page, QString::fromLatin1(child->metaObject()->className()),
                       child->objectName(), describe(r))
                  .append(describe(area)));
      }
    }
    if (!child->clip()) check_inside(child, area, page);
  }
}

QQuickItem* current_page() {
  QQuickItem* area = item("page_area");
  if (!area) return nullptr;
  for (QQuickItem* slot : area->childItems()) {
    // A child without an is_current property yields an invalid value, which reads as false and is
    // passed over.
    if (slot->property("is_current").toBool()) return slot->property("page").value<QQuickItem*>();
  }
  return nullptr;
}

void check_page(const QString& name) {
  QQuickItem* area = item("page_area");
  QQuickItem* page = current_page();
  if (!area || !page) {
    fault(QStringLiteral("no %1 page").arg(name));
    return;
  }
  // Leaves 24 at the left and right and 20 at the bottom: for a 520 x 350 window, x runs from 24
  // to 496 and y from 0 to 330. The page area is held to this without tolerance, and the page's
  // items are then held to the page area.
  const QRectF window_area(24, 0, main_window()->width() - 48, main_window()->height() - 20);
  if (!window_area.contains(scene_rect(area))) {
    fault(
        QStringLiteral("the page area %1 leaves the content area").arg(describe(scene_rect(area))));
  }
  check_inside(page, scene_rect(area), name);
}

void select_page(int page) {
  QQuickItem* strip = item("navigation_strip");
  QQuickItem* shell = strip ? strip->parentItem() : nullptr;
  // The page number is a property of the strip's parent, so it is written there.
  if (shell) shell->setProperty("current_page", page);
}

// An icon is drawn when enough of its box differs from what lies just left of it.
void check_icons_drawn(const QImage& image, const QString& page) {
  const double ratio = main_window()->devicePixelRatio();
  for (const char* name : {"logo", "button_icon", "tab_icon"}) {
    QQuickItem* icon = item(name);
    // An absent or hidden icon is no fault here, as not every page has to show all three.
    if (!icon || !icon->isVisible()) continue;
    const QRectF r = scene_rect(icon);
    // Items are in logical pixels, the image in device pixels. QRect's corner is inclusive, hence
    // the - 1: at ratio 1.5 an icon from 10 to 26 covers pixels 15 to 38, which is 24 pixels.
    const QRect box(QPoint(qRound(r.left() * ratio), qRound(r.top() * ratio)),
                    QPoint(qRound(r.right() * ratio) - 1, qRound(r.bottom() * ratio) - 1));
    // One sample, 3 logical pixels left of the icon at mid-height, stands for the background, so
    // that spot has to be plain.
    const QColor back = image.pixelColor(qRound((r.left() - 3) * ratio), box.center().y());
    int differing = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int distance = std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                             std::abs(c.blue() - back.blue());
        // The channel differences are summed: against (32, 32, 32), the colour (52, 52, 52) gives
        // 60 and does not count, while (53, 52, 52) gives 61 and does.
        if (distance > 60) ++differing;
      }
    }
    // At least a twentieth of the box must differ. Of 24 x 24 = 576 pixels, 28 are too few (560 <
    // 576) and 29 are enough (580).
    if (differing * 20 < box.width() * box.height()) {
      fault(QStringLiteral("%1: the %2 is not drawn").arg(page, QLatin1String(name)));
    }
  }
}

void save(const QString& directory, const QString& name) {
  const QImage image = main_window()->grabWindow();
  check_icons_drawn(image, name);
  // The directory must already exist, because saving does not create it; a failed save is a fault.
  if (image.isNull() || !image.save(QDir(directory).filePath(name + QStringLiteral(".png")))) {
    fault(QStringLiteral("could not save ") + name);
  }
}

void use_scheme(SystemTheme::ColorScheme scheme) {
  // The reader captures the scheme by value, because it may be called after this function has
  // returned.
  globals()->system_theme()->set_reader([scheme] {
    return SystemTheme::Report{scheme, QColor(0, 0, 0, 0)};
  });
}

// A point of the move area in the bottom margin, in the screen's own pixels.
QPoint bottom_margin_on_screen() {
  QQuickWindow* w = main_window();
  const QPoint logical = w->mapToGlobal(QPoint(w->width() / 2, w->height() - 17));
  const QPoint screen_origin = w->screen()->geometry().topLeft();
  const double ratio = w->devicePixelRatio();
  // Only the offset from the screen's origin is scaled, not the origin: with origin (1920, 0) and
  // ratio 2, logical (2420, 300) becomes (2920, 600).
  return screen_origin + QPoint(qRound((logical.x() - screen_origin.x()) * ratio),
                                qRound((logical.y() - screen_origin.y()) * ratio));
}

// Depends on `i` alone, with cycles of different length to mix the rows. Record 7 gets minute 17,
// level 1, the second message and no detail. The minute stays between 10 and 59, so it has two
// digits for any `i` from 0 up.
LogRecord record(int i) {
  LogRecord r;
  r.time = SharedText("2026/12/27 18:" + std::to_string(10 + i % 50) + ":07");
  r.level = static_cast<LogLevel>(i % 3);
  r.message = SharedText(i % 4 == 0 ? "认证成功，网络已连接" : "检测到网络变化，正在重新检测");
  r.detail = SharedText(i % 5 == 0 ? "portal answered 302 to http://10.0.0.1/" : "");
  r.source_file = SharedText("src\\app\\reconnect");
  r.source_line = 100 + i;
  r.build_id = SharedText("abc1234");
  return r;
}

// The lambdas run after this function has returned, so they hold `directory` by value.
std::vector<Step> steps(const QString& directory, bool window_manager) {
  std::vector<Step> s;
  s.push_back({QStringLiteral("the revealed window"),
               [] {
                 QQuickWindow* w = main_window();
                 // The null test must come first, since globals() goes through the window's
                 // engine.
                 return w && w->isExposed() && !globals()->window_event_state()->content_hidden();
               },
               [] {}});
  // A window manager maps the window and then moves it where it was asked to.
  s.push_back({QStringLiteral("the window at its place"),
               [] { return main_window()->frameGeometry().topLeft() == expected_position(); },
               [] {}});
  s.push_back({QStringLiteral("the content faded in"), after_ms(700), [directory] {
                 check_window_placement();
                 check_no_resize_indicator_lit();
                 check_retry_button();
                 check_page(QStringLiteral("overview"));
                 save(directory, QStringLiteral("overview-dark"));
                 // Last in its step, after the picture is taken; the next step's wait covers the
                 // colour change.
                 use_scheme(SystemTheme::ColorScheme::Light);
               }});
  s.push_back({QStringLiteral("the light colours"), after_ms(500), [directory] {
                 save(directory, QStringLiteral("overview-light"));
                 select_page(2);
               }});
  s.push_back({QStringLiteral("the logs page"), after_ms(500), [] {
                 QQuickItem* page = current_page();
                 QQuickItem* view = page ? page->property("view").value<QQuickItem*>() : nullptr;
                 if (view)
                   view->setProperty("contentY", 300);
                 else
                   fault(QStringLiteral("no logs page to scroll"));
               }});
  s.push_back({QStringLiteral("the scrolled logs"), after_ms(100), [directory] {
                 check_page(QStringLiteral("logs"));
                 save(directory, QStringLiteral("logs-light"));
                 use_scheme(SystemTheme::ColorScheme::Dark);
               }});
  s.push_back({QStringLiteral("the dark colours"), after_ms(500), [directory] {
                 check_page(QStringLiteral("logs"));
                 save(directory, QStringLiteral("logs-dark"));
               }});
  // What follows needs a window manager and the xdotool program.
  if (!window_manager) return s;

  // Only asks for the maximised state; the window manager answers later through events, so the
  // next step waits for it.
  s.push_back(
      {QStringLiteral("the window"), [] { return true; }, [] { main_window()->showMaximized(); }});
  s.push_back(
      {QStringLiteral("the maximised window"),
       [] { return globals()->window_event_state()->maximized() && main_window()->width() > 520; },
       [] {}});
  // The window manager may still be placing the maximised window.
  s.push_back({QStringLiteral("the maximised window at rest"), after_ms(400), [] {
                 // The real pointer, so that a move started at the press would take it away.
                 const QPoint at = bottom_margin_on_screen();
                 // Owned by the application, because it must outlive this step: start() does not
                 // wait, and the event loop has to be free to receive the clicks. If xdotool
                 // cannot run, the next step times out and reports a fault.
                 auto* xdotool = new QProcess(qApp);
                 xdotool->start(
                     QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
               }});
  // The wait itself is the check: if the window is not restored, the timeout becomes the fault.
  s.push_back({QStringLiteral("the double-click to restore the maximised window"),
               [] {
                 return !globals()->window_event_state()->maximized() &&
                        main_window()->visibility() != QWindow::Maximized;
               },
               [] {}});
  return s;
}

}  // namespace
}  // namespace tarvo::ui

int main(int argc, char** argv) {
  using namespace tarvo;
  using namespace tarvo::ui;
  if (argc < 2) return 2;
  const QString directory = QString::fromLocal8Bit(argv[1]);
  const bool window_manager = argc > 2 && std::string(argv[2]) == "--window-manager";

  // Unbounded, so the snapshot can be queued before the window exists to receive it.
  auto [log_tx, log_rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogViewUpdate::Snapshot snapshot;
  for (int i = 0; i < 40; ++i) snapshot.records.push_back(record(i));
  log_tx.try_send(LogViewUpdate{std::move(snapshot)});

  UiOptions options(StartScreen{StartScreen::Main{false, {}}});
  // The change callback is dropped, so the connection status stays the same for the whole run and
  // the pictures do not depend on a network.
  options.connection_status = {
      [] {
        return ConnectionView{false, 2};
      },
      [](std::function<void()>) -> KeepAlive { return std::make_shared<int>(0); }};
  options.activation_signal = {
      [] { return std::uint8_t{0}; },
      [](std::function<void()>) -> KeepAlive { return std::make_shared<int>(0); }};
  options.request_reconnect = [] {};
  options.log_updates = std::move(log_rx);
  options.start_system_events = [directory, window_manager] {
    auto all = std::make_shared<std::vector<Step>>(steps(directory, window_manager));
    // Posted, so that this callback returns before the first step is tested.
    QTimer::singleShot(0, qApp, [all] { run_steps(all); });
    return std::vector<KeepAlive>{};
  };
  // Returns after run_steps has ended the event loop, so `faults` is final below.
  const Status status = run_ui(std::move(options));
  if (!status) {
    std::fprintf(stderr, "FAULT: the window did not run\n");
    return 1;
  }
  std::fprintf(stderr, "%d fault(s)\n", faults);
  return faults == 0 ? 0 : 1;
}
