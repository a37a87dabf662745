#pragma once

#include "ui/start/run_ui.h"
#include "update/update_status.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace tarvo::ui {

class WindowGlobals;
class WindowShell;

// Copies published values into the window's globals on the event loop. A change seen on
// another thread only posts a read; a burst of changes is applied as its latest value.
class StateWatchers : public QObject {
  Q_OBJECT

 public:
  StateWatchers(WindowGlobals* globals, WindowShell* shell, QObject* parent);

  void watch_connection_status(WatchSource<ConnectionView> source);
  void watch_window_activation(WatchSource<std::uint8_t> source);
  // Mirrors the update state into UpdateView; a staged update ends the event loop and marks
  // it for the install at exit.
  void watch_update_status(const std::shared_ptr<update::UpdateController>& controller,
                           std::shared_ptr<std::atomic<bool>> install_on_exit);

 private:
  void apply_connection_status(const ConnectionView& status);
  void apply_update_status(const update::UpdateStatus& status);
  void hand_over_for_restart();
  template <typename T, typename Apply>
  KeepAlive follow(WatchSource<T> source, Apply apply);

  WindowGlobals* globals_;
  WindowShell* shell_;
  std::vector<KeepAlive> subscriptions_;
  std::shared_ptr<update::UpdateController> update_controller_;
  std::shared_ptr<std::atomic<bool>> install_on_exit_;
};

}  // namespace tarvo::ui
