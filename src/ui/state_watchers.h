#pragma once

#include "ui/run_ui.h"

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

 private:
  void apply_connection_status(const ConnectionView& status);
  template <typename T, typename Apply>
  KeepAlive follow(WatchSource<T> source, Apply apply);

  WindowGlobals* globals_;
  WindowShell* shell_;
  std::vector<KeepAlive> subscriptions_;
};

}  // namespace tarvo::ui
