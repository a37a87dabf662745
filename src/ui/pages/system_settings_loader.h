#pragma once

#include "app/storage/system_settings.h"
#include "core/result.h"
#include "ui/globals/ui_records.h"
#include "ui/common/loop_phase.h"
#include "ui/common/ui_relay.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

namespace tarvo::ui {

class AppState;

// One answer of the storage thread: the settings read, or the error text.
using SystemSettingsReply = Result<storage::SystemSettings, std::string>;
// Starts one read of the system settings and calls its argument, on any thread, with the
// answer.
using SystemSettingsRead = std::function<void(std::function<void(SystemSettingsReply)>)>;

// The record the pages read, built from one answer.
UiSystemSettings to_ui_system_settings(const storage::SystemSettings& system);

// The handler of AppState.load_system_settings: one read at a time, and any number of requests
// during a read cost exactly one more read after it.
class SystemSettingsLoader : public QObject {
 public:
  // `loop_phase` tells where the event loop is: once it has ended it can no longer run what a
  // read leaves for later; before it starts, that work waits in its queue.
  SystemSettingsLoader(SystemSettingsRead read, AppState* app_state,
                       std::function<LoopPhase()> loop_phase);

  void load();

 private:
  void start_read();
  void finish(const SystemSettingsReply& reply);
  void show_failure(const std::string& error);

  SystemSettingsRead read_;
  AppState* app_state_;
  std::function<LoopPhase()> loop_phase_;
  // 0 no read running, 1 a read running, 2 a read running and another one asked for.
  std::uint8_t in_flight_ = 0;
  UiRelay relay_{this};
};

}  // namespace tarvo::ui
