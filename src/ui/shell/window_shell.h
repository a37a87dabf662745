#pragma once

#include "app/storage/config_state.h"
#include "ui/common/loop_phase.h"
#include "ui/shell/move_gesture.h"
#include "ui/globals/window_frame.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>

namespace tarvo::ui {

class WindowGlobals;

// What the frameless window needs from the window system: input-kind tracking, the first
// reveal, appearance changes, system move and resize, showing, hiding, activating, closing
// and the tray's requests.
class WindowShell : public QObject {
  Q_OBJECT

 public:
  // The hidden window's data goes back this long after the last change. A failed update check
  // retries for 3.5 s before it logs: its changes make one release.
  static constexpr std::chrono::seconds kReleaseAfterChanges{5};

  WindowShell(QQuickWindow* window, WindowGlobals* globals,
              std::function<storage::ConfigState()> stored_config);

  // A hidden start that waits for a tray stays hidden once it exists.
  void set_tray_available(bool available);
  bool tray_available() const { return tray_available_; }
  // A tray host may still come: until `tray_wait_over`, a hidden start waits for the tray
  // before it shows the window.
  void wait_for_tray() { tray_awaited_ = true; }
  void tray_wait_over();
  void set_loop_phase(LoopPhase phase) { loop_phase_ = phase; }
  LoopPhase loop_phase() const { return loop_phase_; }
  // Asks the event loop to end; one that has not started yet ends as soon as it runs. False
  // once the loop has ended.
  bool quit_loop();

  // Starts the system move at once, or for a maximised window once the pointer is dragged,
  // so that a double-click can still restore it.
  void start_move();
  void start_resize(WindowFrame::ResizeEdge edge);
  // Hides to the tray only on the main screen with a tray and HideToTray stored; else quits.
  void handle_window_close();
  void show_startup_window(bool hidden);
  // Safe from any thread: shows and activates the window on the event loop.
  void schedule_window_activation();
  void show_main_window();
  // The tray menu's entry by id, and a left click on the tray icon.
  void on_tray_menu_event(std::string_view id);
  void on_tray_icon_event();
  // Something the window shows has changed. Hidden in the tray, laying it out reads the
  // program's data in again; it goes back to the system once the changes have settled.
  void content_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reveal_after_first_frame();
  void show_centred();
  // Hides the window; while it waits in the tray the program's read-only data goes back to the
  // system.
  void hide_to_tray();
  void release_program_pages();

  QPointer<QQuickWindow> window_;
  // Events still arrive while ~QWindow runs, when the object is no longer a QQuickWindow:
  // the filter compares plain object addresses, never through window_.
  const QObject* filtered_window_;
  WindowGlobals* globals_;
  std::function<storage::ConfigState()> stored_config_;
  bool tray_available_ = false;
  bool tray_awaited_ = false;
  // A hidden start is waiting for the tray; nothing has shown the window yet.
  bool startup_waits_ = false;
  MoveGesture move_gesture_;
  QPointF last_press_;
  std::atomic<LoopPhase> loop_phase_{LoopPhase::NotStarted};
  // Runs from the last change while hidden until the release; nothing else wakes the hidden
  // program for it.
  QTimer release_timer_;
};

}  // namespace tarvo::ui
