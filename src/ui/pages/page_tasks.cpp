/*
 * Carries requests from the settings page, the setup wizard and the configuration error page to
 * storage, and shows the answers. An on_ handler drops calls from another thread, on the wrong
 * screen or while a request is running, then marks the page busy and gives up if the event loop
 * has ended. Its _task partner hands the work to storage_ and returns; the relayed answer later
 * updates the globals. The busy mark is also the lock against a second request, so a path that
 * ends a request must replace it. A successful reset leads into the wizard, and a finished wizard
 * to the main screen.
 */
#include "ui/pages/page_tasks.h"

#include "core/secret_string.h"
#include "logging/log.h"
#include "ui/common/loop_ended.h"
#include "ui/globals/app_state.h"
#include "ui/globals/config_error_state.h"
#include "ui/pages/save_summary.h"
#include "ui/globals/settings_record.h"
#include "ui/globals/setup_state.h"
#include "ui/pages/system_settings_loader.h"
#include "ui/globals/window_globals.h"

#include <QByteArray>
#include <QPointer>
#include <QThread>

#include <string_view>
#include <utility>

namespace tarvo::ui {

namespace {

using SaveAnswer = StorageAnswer<storage::SaveOutcome>;

using Kind = StatusMessage::Kind;

// The limits are taken from the constants, so the text follows them when they change.
std::string interval_range_error() {
  return "重连间隔必须在 " + std::to_string(kMinCheckIntervalSecs) + " 到 " +
         std::to_string(kMaxCheckIntervalSecs) + " 秒之间，0 表示关闭";
}

StatusMessage failure(const std::string& text) {
  return {QString::fromStdString(text), Kind::Error};
}

// The account loses the white space around it; the password is kept exactly as typed, and the
// one copy of it made here is wiped once it is in the Credentials.
storage::Credentials credentials_from(const QString& account, const QString& password) {
  QByteArray typed = password.toUtf8();
  // The secret has to be built before the wipe, since it reads the bytes of this buffer. Nothing
  // else shares the buffer, so the non-const data() below reaches these same bytes and not a
  // detached copy.
  SecretString secret(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
  wipe(typed.data(), static_cast<std::size_t>(typed.size()));
  return {account.trimmed().toStdString(), std::move(secret)};
}

}  // namespace

PageTasks::PageTasks(WindowGlobals* globals, PageStorage storage, QString data_directory,
                     std::function<LoopPhase()> loop_phase)
    : QObject(globals),
      globals_(globals),
      storage_(std::move(storage)),
      data_directory_(std::move(data_directory)),
      loop_phase_(std::move(loop_phase)) {}

// Compares the calling thread with the one this object lives in. The handlers touch the globals
// without a lock, so they return silently when this is false.
bool PageTasks::on_ui_thread() const { return QThread::currentThread() == thread(); }

void PageTasks::install_save_handlers() {
  SettingsState* settings = globals_->settings_state();
  settings->on_save_settings().set_handler(
      [self = QPointer<PageTasks>(this)](const SaveSettingsRequest& request) {
        if (self) self->on_save_settings(request);
      });
  settings->on_save_account().set_handler(
      [self = QPointer<PageTasks>(this)](const QString& account, const QString& password) {
        if (self) self->on_save_account(account, password);
      });
}

void PageTasks::install_reset_config() {
  globals_->config_error_state()->on_reset_config().set_handler([self = QPointer<PageTasks>(this)] {
    if (self) self->on_reset_config();
  });
}

void PageTasks::fill_ui_state(const storage::SetupCheck& flags) {
  SetupState* setup = globals_->setup_state();
  setup->set_resetup(flags.resetup);
  setup->set_data_directory(data_directory_);
  setup->set_directory_not_empty(flags.directory_not_empty);
  setup->set_skip_account_step(flags.skip_account_step);
  setup->on_finish_setup().set_handler(
      [self = QPointer<PageTasks>(this)](const SaveSettingsRequest& request, const QString& account,
                                         const QString& password) {
        if (self) self->on_finish_setup(request, account, password);
      });
  // The screen changes last, so the wizard appears with its flags, directory and finish handler
  // already in place.
  globals_->app_state()->set_screen(AppState::Screen::Setup);
}

void PageTasks::on_save_settings(const SaveSettingsRequest& request) {
  if (!on_ui_thread()) return;
  SettingsState* settings = globals_->settings_state();
  if (globals_->app_state()->screen() != AppState::Screen::Main ||
      settings->status().kind == Kind::Running)
    return;
  // Both saves of the settings page share this status, so a running settings save also blocks an
  // account save and the reverse. From here on each exit has to set another kind, or the page
  // would ignore further saves.
  settings->set_status({QString(), Kind::Running});
  // After the loop has ended a relayed answer could not be delivered and the status would stay
  // Running, so the request fails here before storage is asked.
  if (loop_phase_() == LoopPhase::Ended) {
    settings->set_status(failure(kLoopEnded));
    return;
  }
  save_settings_task(request);
}

void PageTasks::on_save_account(const QString& account, const QString& password) {
  if (!on_ui_thread()) return;
  SettingsState* settings = globals_->settings_state();
  if (globals_->app_state()->screen() != AppState::Screen::Main ||
      settings->status().kind == Kind::Running)
    return;
  settings->set_status({QString(), Kind::Running});
  storage::Credentials credentials = credentials_from(account, password);
  if (loop_phase_() == LoopPhase::Ended) {
    settings->set_status(failure(kLoopEnded));
    return;
  }
  save_account_task(std::move(credentials));
}

void PageTasks::on_finish_setup(const SaveSettingsRequest& request, const QString& account,
                                const QString& password) {
  if (!on_ui_thread()) return;
  SetupState* setup = globals_->setup_state();
  if (globals_->app_state()->screen() != AppState::Screen::Setup ||
      setup->status().kind == Kind::Running)
    return;
  setup->set_status({QString(), Kind::Running});
  // A system option whose state could not be read has nothing to compare a choice with, so it
  // is left as it is.
  SaveSettingsRequest options = request;
  const AppState* app = globals_->app_state();
  // A choice counts as changed only when the option is also available: a login start change
  // requested while login_start_available() is false goes on as unchanged.
  options.login_start_changed = request.login_start_changed && app->login_start_available();
  options.ncsi_changed = request.ncsi_changed && app->system_settings().ncsi_known;
  // Without the account step the stored account stays; what the fields held is not used.
  std::optional<storage::Credentials> credentials;
  // An empty optional, not empty credentials, is what tells storage that no account was entered.
  if (!setup->skip_account_step()) credentials = credentials_from(account, password);
  if (loop_phase_() == LoopPhase::Ended) {
    show_setup_failure(kLoopEnded);
    return;
  }
  finish_setup_task(options, std::move(credentials));
}

void PageTasks::on_reset_config() {
  if (!on_ui_thread()) return;
  ConfigErrorState* page = globals_->config_error_state();
  if (globals_->app_state()->screen() != AppState::Screen::ConfigError || page->resetting()) return;
  // Plays the part that Running has on the other pages: a second reset is ignored until the flag
  // is cleared, which both the ended-loop exit and the answer do.
  page->set_resetting(true);
  page->set_reset_error(QString());
  if (loop_phase_() == LoopPhase::Ended) {
    page->set_resetting(false);
    page->set_reset_error(QStringLiteral("无法打开设置向导。") + QString::fromUtf8(kLoopEnded));
    return;
  }
  reset_config_task();
}

void PageTasks::save_settings_task(const SaveSettingsRequest& request) {
  SettingsState* settings = globals_->settings_state();
  // The range is checked before anything is sent, so an interval out of range saves nothing, not
  // even the system options of the same request.
  if (!is_valid_check_interval(request.settings.check_interval_secs)) {
    settings->set_status(failure(interval_range_error()));
    return;
  }
  // The answer may come on any thread; relay_ brings it to the event loop and drops it once this
  // object is gone, which is why a plain this can be captured.
  StorageDone<storage::SaveOutcome> done = relay_.to_ui<SaveAnswer>([this](SaveAnswer reply) {
    if (!reply) {
      globals_->settings_state()->set_status(failure(reply.error()));
      return;
    }
    globals_->app_state()->set_system_settings(to_ui_system_settings(reply->system));
    // Settings that never reached config.bin are not what the scheduler and the next start
    // use, so AppState keeps the stored ones; the page reloads its form from them.
    if (!reply->report.item_failed(storage::kItemConfig)) {
      globals_->app_state()->set_settings(to_ui_settings(reply->settings));
    }
    // Set after the records, so the page leaves Running only when AppState already holds the new
    // values.
    globals_->settings_state()->set_status(summarize_save_report(reply->report));
  });
  storage_.save_settings(to_storage_settings(request.settings), desired_system_settings(request),
                         std::move(done));
}

void PageTasks::save_account_task(storage::Credentials credentials) {
  StorageDone<void> done = relay_.to_ui<StorageAnswer<void>>([this](StorageAnswer<void> reply) {
    globals_->settings_state()->set_status(
        reply ? StatusMessage{QStringLiteral("账号已更新"), Kind::Saved} : failure(reply.error()));
  });
  storage_.save_account(std::move(credentials), std::move(done));
}

void PageTasks::finish_setup_task(const SaveSettingsRequest& request,
                                  std::optional<storage::Credentials> account) {
  if (!is_valid_check_interval(request.settings.check_interval_secs)) {
    show_setup_failure(interval_range_error());
    return;
  }
  StorageDone<storage::SaveOutcome> done = relay_.to_ui<SaveAnswer>([this](SaveAnswer reply) {
    if (!reply) {
      show_setup_failure(reply.error());
      return;
    }
    globals_->app_state()->set_system_settings(to_ui_system_settings(reply->system));
    // The settings page names the items that failed; a clean setup leaves it as it was.
    if (!reply->report.failed.empty()) {
      globals_->settings_state()->set_status(summarize_save_report(reply->report));
    }
    globals_->app_state()->set_settings(to_ui_settings(reply->settings));
    // The screen changes while the setup status is still Running. A repeated finish is therefore
    // refused first for the status and then for the screen, with no gap between; Idle afterwards
    // lets a later wizard run finish again.
    globals_->app_state()->set_screen(AppState::Screen::Main);
    globals_->setup_state()->set_status({QString(), Kind::Idle});
  });
  storage_.complete_setup(to_storage_settings(request.settings), std::move(account),
                          desired_system_settings(request), std::move(done));
}

void PageTasks::reset_config_task() {
  StorageDone<storage::SetupCheck> done = relay_.to_ui<StorageAnswer<storage::SetupCheck>>(
      [this](StorageAnswer<storage::SetupCheck> reply) {
        ConfigErrorState* page = globals_->config_error_state();
        // Cleared for both outcomes: after a failure the user can try the reset again, and after a
        // success the error page is left for the wizard.
        page->set_resetting(false);
        if (!reply) {
          page->set_reset_error(QStringLiteral("无法打开设置向导。") +
                                QString::fromStdString(reply.error()));
          return;
        }
        fill_ui_state(reply.value());
      });
  storage_.prepare_setup(std::move(done));
}

// Logs the error and shows it with a prefix. The Error kind replaces Running, so the wizard can be
// finished again after a correction.
void PageTasks::show_setup_failure(const std::string& error) {
  log_message(LogLevel::Error, "无法保存设置向导中的配置", error, "src\\ui\\pages\\initialize",
              __LINE__);
  globals_->setup_state()->set_status(
      {QStringLiteral("保存失败：") + QString::fromStdString(error), Kind::Error});
}

}  // namespace tarvo::ui
