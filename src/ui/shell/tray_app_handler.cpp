/*
 * Connects the tray icon to the window shell and decides when a missing tray is logged. Attempts
 * come from start() and from host changes; the reason of a failed one is kept in missing_ until
 * the wait or the run ends.
 */
#include "ui/shell/tray_app_handler.h"

#include "logging/log.h"
#include "ui/shell/window_shell.h"

#include <utility>

namespace tarvo::ui {

TrayAppHandler::TrayAppHandler(std::unique_ptr<TrayService> tray, WindowShell* shell)
    : QObject(shell), tray_(std::move(tray)), shell_(shell) {
  host_wait_.setSingleShot(true);
  host_wait_.setInterval(kHostWait);
  connect(&host_wait_, &QTimer::timeout, this, [this] { host_wait_over(); });
}

void TrayAppHandler::start() {
  // Following starts before the first attempt, so a host that appears in between is not missed.
  // The timer must also run by then, or create_tray() would report the missing host at once, as it
  // does where hosts cannot be followed.
  if (tray_->follow_hosts([this] { create_tray(); })) {
    host_wait_.start();
    shell_->wait_for_tray();
  }
  create_tray();
}

void TrayAppHandler::create_tray() {
  if (shell_->tray_available()) return;
  Status made = tray_->create([this](std::string_view id) { shell_->on_tray_menu_event(id); },
                              [this] { shell_->on_tray_icon_event(); });
  if (made) {
    host_wait_.stop();
    shell_->set_tray_available(true);
    return;
  }
  if (made.error().io_kind() == IoKind::NotFound) {
    // A host still to come is no failure; its absence is told once the wait is over.
    missing_ = std::move(made).error();
    if (!host_wait_.isActive()) report_missing();
    return;
  }
  // A host came, but the icon could not be made for it.
  missing_.reset();
  log_failure(made.error());
}

void TrayAppHandler::run_ended() {
  host_wait_.stop();
  if (!shell_->tray_available()) report_missing();
}

void TrayAppHandler::report_missing() {
  if (missing_ && !std::exchange(missing_reported_, true)) log_failure(*missing_);
}

void TrayAppHandler::host_wait_over() {
  if (!shell_->tray_available()) report_missing();
  shell_->tray_wait_over();
}

void TrayAppHandler::log_failure(const AppError& error) {
  log_message(LogLevel::Error, "无法创建系统托盘", error.full_form(), "src\\ui\\window\\tray\\mod",
              70);
}

}  // namespace tarvo::ui
