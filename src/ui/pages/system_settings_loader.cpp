#include "ui/pages/system_settings_loader.h"

#include "logging/log.h"
#include "ui/globals/app_state.h"

#include <utility>

namespace tarvo::ui {

UiSystemSettings to_ui_system_settings(const storage::SystemSettings& system) {
  UiSystemSettings r;
  r.ncsi_known = system.ncsi_probe_disabled != storage::kNcsiUnreadable;
  r.ncsi_probe_disabled = r.ncsi_known && system.ncsi_probe_disabled == storage::kNcsiDisabled;
  r.loaded = true;
  r.login_start_state = static_cast<UiSystemSettings::LoginStartState>(system.login_start);
  return r;
}

SystemSettingsLoader::SystemSettingsLoader(SystemSettingsRead read, AppState* app_state)
    : QObject(app_state), read_(std::move(read)), app_state_(app_state) {}

void SystemSettingsLoader::load() {
  if (in_flight_ != 0) {
    in_flight_ = 2;
    return;
  }
  in_flight_ = 1;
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
    log_message(LogLevel::Warn, "无法读取系统设置", reply.error(), "src\\ui\\pages\\preferences",
                __LINE__);
    UiSystemSettings nothing_known;
    nothing_known.loaded = true;
    app_state_->set_system_settings(nothing_known);
  }
  const std::uint8_t previous = in_flight_;
  in_flight_ = 1;
  if (previous == 2) {
    start_read();
    return;
  }
  in_flight_ = 0;
}

}  // namespace tarvo::ui
