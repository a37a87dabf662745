/*
 * Ties one QQuickWindow to the window system, the tray and the event loop. An event filter on the
 * window feeds the focus, theme and move-gesture state and turns a close into hiding or quitting.
 * A hidden start is settled by whichever comes first: the tray, the end of the wait for it, or a
 * request to show the window. Quitting and activation depend on the loop phase, which has to be
 * kept up to date through set_loop_phase.
 */
#include "ui/shell/window_shell.h"

#include "logging/log.h"
#include "platform/program_pages.h"
#include "ui/common/loop_ended.h"
#include "ui/globals/app_state.h"
#include "ui/shell/close_decision.h"
#include "ui/globals/system_theme.h"
#include "ui/globals/window_event_state.h"
#include "ui/globals/window_frame.h"
#include "ui/globals/window_globals.h"
#include "ui/shell/window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <utility>

namespace tarvo::ui {

namespace {

constexpr const char* kVisibilitySource = "src\\ui\\window\\visibility";

// A value outside the enumeration falls through to no edges, which start_resize takes as nothing
// to do.
Qt::Edges edges_of(WindowFrame::ResizeEdge edge) {
  using Edge = WindowFrame::ResizeEdge;
  switch (edge) {
    case Edge::Top: return Qt::TopEdge;
    case Edge::Right: return Qt::RightEdge;
    case Edge::Bottom: return Qt::BottomEdge;
    case Edge::Left: return Qt::LeftEdge;
    case Edge::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case Edge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case Edge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case Edge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
  }
  return {};
}

}  // namespace

WindowShell::WindowShell(QQuickWindow* window, WindowGlobals* globals,
                         std::function<storage::ConfigState()> stored_config)
    : QObject(window),
      window_(window),
      filtered_window_(window),
      globals_(globals),
      stored_config_(std::move(stored_config)) {
  window->installEventFilter(this);
  // The system's animation switch is read again each time the window becomes active.
  connect(window, &QWindow::activeChanged, this, [this] {
    if (window_ && window_->isActive()) globals_->system_theme()->refresh();
  });
  reveal_after_first_frame();
  // content_changed restarts the timer, so changes at 0 s and 3 s give one release about 8 s in.
  release_timer_.setSingleShot(true);
  release_timer_.setTimerType(Qt::VeryCoarseTimer);
  release_timer_.setInterval(kReleaseAfterChanges);
  connect(&release_timer_, &QTimer::timeout, this, [this] {
    if (window_ && !window_->isVisible()) release_program_pages();
  });
  connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
    if (visible) release_timer_.stop();
  });
}

// The slot has to disconnect itself, yet its handle exists only once connect() has returned, so
// both share it through a pointer; without the disconnect each frame would post another reveal.
void WindowShell::reveal_after_first_frame() {
  // frameSwapped comes from the render thread; the reveal itself runs on the event loop.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(
      window_, &QQuickWindow::frameSwapped, this,
      [this, connection] {
        disconnect(*connection);
        QTimer::singleShot(0, this,
                           [this] { globals_->window_event_state()->set_content_hidden(false); });
      },
      Qt::QueuedConnection);
}

bool WindowShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched != filtered_window_) return false;
  WindowEventState* state = globals_->window_event_state();
  switch (event->type()) {
    case QEvent::KeyPress: state->set_focus_visible(true); break;
    case QEvent::MouseButtonPress:
      // The filter runs before the window handles the press, so a start_move called in answer to
      // it finds this position.
      last_press_ = static_cast<QMouseEvent*>(event)->globalPosition();
      state->set_focus_visible(false);
      break;
    case QEvent::MouseButtonDblClick:
      move_gesture_.end();
      state->set_focus_visible(false);
      break;
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      if (!(move->buttons() & Qt::LeftButton)) {
        move_gesture_.end();
      } else if (move_gesture_.moved(move->globalPosition(),
                                     QGuiApplication::styleHints()->startDragDistance())) {
        window_->startSystemMove();
      }
      break;
    }
    case QEvent::MouseButtonRelease: move_gesture_.end(); break;
    case QEvent::FocusOut:
    case QEvent::Wheel:
    case QEvent::TouchBegin: state->set_focus_visible(false); break;
    case QEvent::ThemeChange: globals_->system_theme()->refresh(); break;
    case QEvent::Close:
      handle_window_close();
      // Ignored and swallowed: Qt does not close the window, and handle_window_close alone decides
      // what happens to it.
      event->ignore();
      return true;
    default: break;
  }
  return false;
}

void WindowShell::start_move() {
  if (!window_) return;
  const bool maximised = window_->windowStates() & Qt::WindowMaximized;
  // True starts the move now; otherwise the MouseMove case of eventFilter starts it once the
  // gesture reports a drag.
  if (move_gesture_.press(maximised, last_press_)) window_->startSystemMove();
}

void WindowShell::start_resize(WindowFrame::ResizeEdge edge) {
  const Qt::Edges edges = edges_of(edge);
  if (window_ && edges) window_->startSystemResize(edges);
}

void WindowShell::handle_window_close() {
  if (!window_) return;
  if (close_hides_to_tray(tray_available_, globals_->app_state()->screen(), stored_config_)) {
    hide_to_tray();
    return;
  }
  if (!quit_loop()) {
    log_message(LogLevel::Error, "无法退出应用", kLoopEnded, kVisibilitySource, __LINE__);
  }
}

bool WindowShell::quit_loop() {
  switch (loop_phase_.load()) {
    case LoopPhase::NotStarted:
      // Qt forgets an exit() made before exec(); posted, it runs once the loop does.
      QMetaObject::invokeMethod(
          this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      return true;
    case LoopPhase::Running: QCoreApplication::exit(0); return true;
    case LoopPhase::Ended: break;
  }
  return false;
}

void WindowShell::set_tray_available(bool available) {
  tray_available_ = available;
  // Losing the tray leaves a waiting start pending; tray_wait_over still settles it.
  if (!available) return;
  tray_awaited_ = false;
  // The exchange clears the flag as it reads it, so a tray that comes back later does not hide a
  // window already in use.
  if (std::exchange(startup_waits_, false) && window_) hide_to_tray();
}

void WindowShell::tray_wait_over() {
  tray_awaited_ = false;
  if (std::exchange(startup_waits_, false) && window_) show_centred();
}

// With wait_for_tray called beforehand and no tray yet, a hidden start only sets startup_waits_;
// set_tray_available(true) then hides the window, or tray_wait_over shows it. With neither a tray
// nor a wait it is shown at once, as there is no tray icon to open it from.
void WindowShell::show_startup_window(bool hidden) {
  if (!window_) return;
  if (hidden && tray_available_) {
    hide_to_tray();
    return;
  }
  if (hidden && tray_awaited_) {
    startup_waits_ = true;
    return;
  }
  show_centred();
}

// Callers check window_ first. The window is shown before it is measured, since the frame's
// margins are known only once the platform window exists.
void WindowShell::show_centred() {
  window_->show();
  window_->raise();
  window_->requestActivate();

  QList<QRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) monitors << screen->geometry();
  const QRect frame = window_->frameGeometry();
  if (monitors.isEmpty()) return;
  // A 1000x700 frame on a 1920x1080 monitor at the origin goes to (460, 190).
  const QPoint outer = centred_position(nearest_monitor(monitors, frame), frame.size());
  window_->setFramePosition(outer);
}

void WindowShell::hide_to_tray() {
  // Hidden first, so that no frame drawn afterwards reads the released pages back in.
  window_->hide();
  release_program_pages();
}

void WindowShell::release_program_pages() {
  release_timer_.stop();
  // Fonts and compiled QML are read in place from the executable; nothing draws while hidden.
  // A failure only leaves the pages where they are.
  (void)platform::release_program_data_pages();
}

void WindowShell::content_changed() {
  // A shown window reads the pages for its next frame anyway.
  if (window_ && !window_->isVisible()) release_timer_.start();
}

void WindowShell::schedule_window_activation() {
  // A call posted to an ended loop would never run, so it is logged instead of queued.
  if (loop_phase_ == LoopPhase::Ended) {
    log_message(LogLevel::Error, "无法安排窗口激活", kLoopEnded, kVisibilitySource, __LINE__);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { show_main_window(); }, Qt::QueuedConnection);
}

void WindowShell::show_main_window() {
  if (!window_) return;
  // Shown on request, the window is where the user wants it; the end of a tray wait leaves it.
  startup_waits_ = false;
  window_->show();
  if (window_->windowStates() & Qt::WindowMinimized) {
    // Clears only the minimised bit, so a window that was also maximised comes back maximised.
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  }
  window_->raise();
  window_->requestActivate();
}

// Unknown ids do nothing. Quitting from here skips the hide-to-tray decision that closing the
// window goes through.
void WindowShell::on_tray_menu_event(std::string_view id) {
  if (id == "open") {
    schedule_window_activation();
  } else if (id == "quit") {
    (void)quit_loop();
  }
}

void WindowShell::on_tray_icon_event() { schedule_window_activation(); }

}  // namespace tarvo::ui
