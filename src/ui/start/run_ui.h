#pragma once

#include "app/storage/config_state.h"
#include "core/queue.h"
#include "core/result.h"
#include "logging/log_command.h"
#include "settings/settings.h"
#include "ui/pages/page_storage.h"
#include "ui/pages/system_settings_loader.h"
#include "ui/shell/tray_service.h"
#include "update/update_status.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarvo::ui {

// The first screen the window shows.
struct StartScreen {
  struct Setup {
    bool directory_not_empty = false;
    bool skip_account_step = false;
    bool resetup = false;
  };
  struct Main {
    bool hidden = false;
    Settings settings;
  };
  struct ConfigError {
    std::shared_ptr<const storage::ConfigLoadError> error;
    std::string config_path;
  };

  std::variant<Setup, Main, ConfigError> value;
};

// Releases what it holds (a subscription, a listener) when the last copy is dropped.
using KeepAlive = std::shared_ptr<void>;

// A published value the window mirrors: `read` gives the current value from any thread;
// `subscribe` calls its callback, on any thread, after each change.
template <typename T>
struct WatchSource {
  std::function<T()> read;
  std::function<KeepAlive(std::function<void()>)> subscribe;
};

// The connection state as the window shows it: 0 Connecting, 1 Online, 2 Offline, 3 Unconfirmed.
struct ConnectionView {
  bool checking = false;
  std::uint8_t state = 0;
};

struct UiOptions {
  explicit UiOptions(StartScreen first) : start(std::move(first)) {}

  StartScreen start;
  // The stored configuration; closing hides to the tray only when it says so.
  std::function<storage::ConfigState()> stored_config;
  WatchSource<ConnectionView> connection_status;
  // 1 asks for the window to be shown and activated; 0 and 2 do nothing.
  WatchSource<std::uint8_t> activation_signal;
  std::function<void()> request_reconnect;
  // Reads the system settings for the pages; the window asks for one read at a time.
  SystemSettingsRead load_system_settings;
  // The saves of the settings page, the finish of the setup wizard and the configuration reset.
  PageStorage page_storage = stopped_page_storage();
  // The log thread's updates for the logs page.
  std::optional<Receiver<LogViewUpdate>> log_updates;
  // The update panel's two requests; each does nothing unless the update state allows it.
  std::function<void()> check_for_updates;
  std::function<void()> download_update;
  // What the update panel shows, and the staged update it leaves for the exit.
  std::shared_ptr<update::UpdateController> update_controller;
  // Set (by the update watcher) when the window closes to install the staged update.
  std::shared_ptr<std::atomic<bool>> install_update_on_exit;
  // Makes the tray icon's service once the toolkit runs; empty for the system's own.
  std::function<std::unique_ptr<TrayService>()> make_tray;
  // Started before the first screen, released when the event loop has ended (for example the
  // network-change and resume listeners).
  std::function<std::vector<KeepAlive>()> start_system_events;
};

// Runs the window on the calling (main) thread until the event loop is asked to quit.
Status run_ui(UiOptions options);

}  // namespace tarvo::ui
