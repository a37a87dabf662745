#pragma once

#include "app/storage/credentials.h"
#include "app/storage/storage_types.h"
#include "ui/pages/page_storage.h"
#include "ui/globals/settings_state.h"
#include "ui/common/loop_phase.h"
#include "ui/common/ui_relay.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tarvo::ui {

class WindowGlobals;

// The settings page's saves, the setup wizard's finish and the configuration reset: the
// handlers that check and start each request, and the page tasks that show what the storage
// thread answered. Answers reach the globals on the event loop, and only while this object,
// a child of the globals, still exists.
class PageTasks : public QObject {
 public:
  // `loop_phase` tells where the event loop is: once it has ended it can no longer run what a
  // task leaves for later; before it starts, that work waits in its queue.
  PageTasks(WindowGlobals* globals, PageStorage storage, QString data_directory,
            std::function<LoopPhase()> loop_phase);

  // The handlers of SettingsState.save_settings and SettingsState.save_account.
  void install_save_handlers();
  // The handler of ConfigErrorState.reset_config; only for a configuration that was rejected.
  void install_reset_config();
  // Prepares and selects the setup wizard with the flags of a setup check, and installs its
  // finish handler in place of any earlier one.
  void fill_ui_state(const storage::SetupCheck& flags);

 private:
  bool on_ui_thread() const;

  void on_save_settings(const SaveSettingsRequest& request);
  void on_save_account(const QString& account, const QString& password);
  void on_finish_setup(const SaveSettingsRequest& request, const QString& account,
                       const QString& password);
  void on_reset_config();

  void save_settings_task(const SaveSettingsRequest& request);
  void save_account_task(storage::Credentials credentials);
  void finish_setup_task(const SaveSettingsRequest& request,
                         std::optional<storage::Credentials> account);
  void reset_config_task();

  void show_setup_failure(const std::string& error);

  WindowGlobals* globals_;
  PageStorage storage_;
  QString data_directory_;
  std::function<LoopPhase()> loop_phase_;
  UiRelay relay_{this};
};

}  // namespace tarvo::ui
