/*
 * Reads the system settings through a caller-supplied function and puts the result into AppState
 * on the loader's own thread. One read runs at a time, and requests made meanwhile are merged into
 * a single further read. A shared Relay stands between the reply and the loader, so a reply that
 * comes after the loader is gone is dropped.
 */
#include "ui/system_settings_loader.h"

#include "logging/log.h"
#include "ui/app_state.h"

#include <QMetaObject>

#include <mutex>
#include <utility>

namespace tarvo::ui {

// Lets an answer that arrives on another thread reach the loader only while it exists.
struct SystemSettingsLoader::Relay {
  std::mutex mutex;
  SystemSettingsLoader* target = nullptr;
};

UiSystemSettings to_ui_system_settings(const storage::SystemSettings& system) {
  UiSystemSettings r;
  r.ncsi_known = system.ncsi_probe_disabled != storage::kNcsiUnreadable;
  // An unreadable value is reported as not disabled, so this flag means something only when
  // ncsi_known is true.
  r.ncsi_probe_disabled = r.ncsi_known && system.ncsi_probe_disabled == storage::kNcsiDisabled;
  r.loaded = true;
  r.login_start_state = system.login_start;
  return r;
}

SystemSettingsLoader::SystemSettingsLoader(SystemSettingsRead read, AppState* app_state)
    : QObject(app_state),
      read_(std::move(read)),
      app_state_(app_state),
      relay_(std::make_shared<Relay>()) {
  relay_->target = this;
}

SystemSettingsLoader::~SystemSettingsLoader() {
  // Waits for a reply that is just being posted; later ones find a null target.
  std::lock_guard lock(relay_->mutex);
  relay_->target = nullptr;
}

void SystemSettingsLoader::load() {
  if (in_flight_ != 0) {
    // 0 is idle, 1 is reading, 2 is reading with another read wanted. Three calls during one read
    // still lead to one more.
    in_flight_ = 2;
    return;
  }
  in_flight_ = 1;
  start_read();
}

void SystemSettingsLoader::start_read() {
  // The callback holds no ownership, so a pending read does not keep the relay alive.
  std::weak_ptr<Relay> weak = relay_;
  read_([weak](SystemSettingsReply reply) {
    const std::shared_ptr<Relay> relay = weak.lock();
    if (!relay) return;
    std::lock_guard lock(relay->mutex);
    if (!relay->target) return;
    // Posted with the lock held, so the destructor cannot finish between the check and the post.
    QMetaObject::invokeMethod(
        relay->target,
        [target = relay->target, reply = std::move(reply)] { target->finish(reply); },
        Qt::QueuedConnection);
  });
}

void SystemSettingsLoader::finish(const SystemSettingsReply& reply) {
  if (reply) {
    app_state_->set_system_settings(to_ui_system_settings(reply.value()));
  } else {
    log_message(LogLevel::Warn, "无法读取系统设置", reply.error(), "src\\ui\\pages\\preferences",
                68);
    UiSystemSettings nothing_known;
    // A failed read counts as loaded too, with the rest left at unknown defaults.
    nothing_known.loaded = true;
    app_state_->set_system_settings(nothing_known);
  }
  // A 2 becomes 1 and starts the merged read; a 1 falls to 0.
  const std::uint8_t previous = in_flight_;
  in_flight_ = 1;
  if (previous == 2) {
    start_read();
    return;
  }
  in_flight_ = 0;
}

}  // namespace tarvo::ui
