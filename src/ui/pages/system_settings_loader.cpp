/*
 * Reads the system settings into AppState and merges requests that overlap. load() starts a read
 * or notes that another is wanted; the relayed answer reaches finish(), which publishes it and
 * then reads again or goes idle.
 */
#include "ui/pages/system_settings_loader.h"

#include "logging/log.h"
#include "ui/common/loop_ended.h"
#include "ui/globals/app_state.h"

#include <utility>

namespace tarvo::ui {

UiSystemSettings to_ui_system_settings(const storage::SystemSettings& system) {
  UiSystemSettings r;
  r.ncsi_known = system.ncsi_probe_disabled != storage::kNcsiUnreadable;
  r.ncsi_probe_disabled = r.ncsi_known && system.ncsi_probe_disabled == storage::kNcsiDisabled;
  r.loaded = true;
  // The cast carries the number over unchanged, so the enumerators of both types must keep equal
  // values.
  r.login_start_state = static_cast<UiSystemSettings::LoginStartState>(system.login_start);
  return r;
}

SystemSettingsLoader::SystemSettingsLoader(SystemSettingsRead read, AppState* app_state,
                                           std::function<LoopPhase()> loop_phase)
    : QObject(app_state),
      read_(std::move(read)),
      app_state_(app_state),
      loop_phase_(std::move(loop_phase)) {}

void SystemSettingsLoader::load() {
  if (in_flight_ != 0) {
    in_flight_ = 2;
    return;
  }
  in_flight_ = 1;
  if (loop_phase_() == LoopPhase::Ended) {
    in_flight_ = 0;
    show_failure(kLoopEnded);
    return;
  }
  start_read();
}

void SystemSettingsLoader::start_read() {
  read_(relay_.to_ui<SystemSettingsReply>(
      [this](const SystemSettingsReply& reply) { finish(reply); }));
}

void SystemSettingsLoader::finish(const SystemSettingsReply& reply) {
  if (reply) {
    app_state_->set_system_settings(to_ui_system_settings(reply.value()));
  } else {
    show_failure(reply.error());
  }
  // Taken after publishing, so a load() set off by the new values is counted too. With three
  // load() calls in a row, the first reads and the others set 2; this answer starts one more read,
  // and the next one returns to 0.
  const std::uint8_t previous = in_flight_;
  in_flight_ = 1;
  if (previous == 2) {
    start_read();
    return;
  }
  in_flight_ = 0;
}

// A read that ended with nothing known still answers: the pages stop waiting for it.
void SystemSettingsLoader::show_failure(const std::string& error) {
  log_message(LogLevel::Warn, "无法读取系统设置", error, "src\\ui\\pages\\preferences", __LINE__);
  UiSystemSettings nothing_known;
  nothing_known.loaded = true;
  app_state_->set_system_settings(nothing_known);
}

}  // namespace tarvo::ui
