#pragma once

#include "ui/shell/tray_service.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo::ui {

class WindowShell;

// Makes the tray icon when the event loop starts, and again each time a tray host starts until
// one is made; the shell hears of it at once. At logon the desktop's panel often starts after
// the program, so where hosts can be followed a missing tray counts as a failure only once
// `kHostWait` has passed without one, or once the run ends before that.
class TrayAppHandler : public QObject {
 public:
  // Desktops start their panel beside the autostart programs; on a slow or busy logon it takes
  // a few seconds more. Longer than that, a user who sees neither window nor icon would think
  // the program had not started.
  static constexpr std::chrono::seconds kHostWait{10};

  // Owned by the shell.
  TrayAppHandler(std::unique_ptr<TrayService> tray, WindowShell* shell);

  void start();
  // The event loop has ended and the log still runs: a run that ended inside the wait tells of
  // a missing tray now.
  void run_ended();

 private:
  void create_tray();
  void host_wait_over();
  void report_missing();
  void log_failure(const AppError& error);

  std::unique_ptr<TrayService> tray_;
  WindowShell* shell_;
  QTimer host_wait_;
  // Why the last attempt found no host; told at most once.
  std::optional<AppError> missing_;
  bool missing_reported_ = false;
};

}  // namespace tarvo::ui
