/*
 * Keeps the window's globals in step with values published elsewhere in the program. Each watch
 * method passes its source through follow(), which applies the current value at once and then
 * queues a fresh read on the event loop after a change. The returned subscriptions are kept in one
 * list, so they last as long as the watcher. Two changes also cause actions: coming online asks
 * for an update check, and a staged update asks the shell to end the loop.
 */
#include "ui/start/state_watchers.h"

#include "ui/common/loop_ended.h"
#include "ui/globals/app_state.h"
#include "ui/pages/download_progress_text.h"
#include "ui/globals/update_view.h"
#include "ui/globals/web_links.h"
#include "ui/globals/window_globals.h"
#include "ui/shell/window_shell.h"

#include <QPointer>

namespace tarvo::ui {

StateWatchers::StateWatchers(WindowGlobals* globals, WindowShell* shell, QObject* parent)
    : QObject(parent), globals_(globals), shell_(shell) {}

// Connects one source to one apply function. A source without read is ignored; one without
// subscribe is applied once and yields an empty KeepAlive.
template <typename T, typename Apply>
KeepAlive StateWatchers::follow(WatchSource<T> source, Apply apply) {
  if (!source.read) return {};
  // Subscribed before the first read: a value sent in between still posts a read.
  KeepAlive subscription;
  if (source.subscribe) {
    QPointer<StateWatchers> self(this);
    // Copied because the callback outlives this call, while source.read is still needed for the
    // first read below.
    auto read = source.read;
    subscription = source.subscribe([self, read, apply] {
      QMetaObject::invokeMethod(
          self.data(),
          [self, read, apply] {
            // The value is read here, on the event loop, and not when the change was reported.
            // Three quick changes queue three calls, and each applies whatever is current when it
            // runs.
            if (self) apply(read());
          },
          Qt::QueuedConnection);
    });
  }
  // Runs directly and not through the queue, so the globals hold the value when the watch method
  // returns. The caller therefore has to be on the event loop's thread.
  apply(source.read());
  return subscription;
}

void StateWatchers::watch_connection_status(WatchSource<ConnectionView> source) {
  subscriptions_.push_back(
      follow(std::move(source), [this](const ConnectionView& v) { apply_connection_status(v); }));
}

void StateWatchers::watch_window_activation(WatchSource<std::uint8_t> source) {
  subscriptions_.push_back(follow(std::move(source), [this](std::uint8_t value) {
    if (value == 1) shell_->schedule_window_activation();
  }));
}

void StateWatchers::watch_update_status(const std::shared_ptr<update::UpdateController>& controller,
                                        std::shared_ptr<std::atomic<bool>> install_on_exit) {
  if (!controller) return;
  // Both members are stored before follow(), because its first read may already find
  // ReadyToRestart, and hand_over_for_restart() then uses them.
  update_controller_ = controller;
  install_on_exit_ = std::move(install_on_exit);
  WatchSource<update::UpdateStatus> source;
  source.read = [controller] { return controller->status(); };
  source.subscribe = [controller](std::function<void()> changed) {
    WatchReceiver<update::UpdateStatus> receiver = controller->subscribe();
    // The shared_ptr<void> remembers how to destroy the Subscription, so dropping the last copy
    // still runs its destructor.
    return KeepAlive(std::make_shared<Subscription>(receiver.on_change(std::move(changed))));
  };
  subscriptions_.push_back(follow(std::move(source), [this](const update::UpdateStatus& status) {
    apply_update_status(status);
  }));
}

void StateWatchers::apply_update_status(const update::UpdateStatus& status) {
  using Kind = update::UpdateStatusKind;
  using Phase = UpdateView::UpdatePhase;
  UpdateView* view = globals_->update_view();
  // Written for every status, so a message from an earlier failure is replaced when the next
  // status carries none.
  view->set_error_message(QString::fromStdString(status.error_message));
  if (status.release) {
    const QString tag = QString::fromStdString(status.release->tag_name);
    view->set_release({WebLinks::release_page(tag), tag});
  } else {
    // An empty record removes the link and version of a release that the status no longer names.
    view->set_release({});
  }
  switch (status.kind) {
    case Kind::Idle: view->set_phase(Phase::Idle); break;
    case Kind::Checking: view->set_phase(Phase::Checking); break;
    case Kind::UpToDate: view->set_phase(Phase::UpToDate); break;
    case Kind::Available: view->set_phase(Phase::UpdateAvailable); break;
    case Kind::DownloadStarting:
      // Clears the figures of an earlier download, which would otherwise show until the first
      // progress report.
      view->set_download_progress({});
      view->set_phase(Phase::Downloading);
      break;
    case Kind::Downloading:
      view->set_download_progress(download_progress_text(
          status.progress.downloaded, status.progress.total, status.progress.speed));
      view->set_phase(Phase::Downloading);
      break;
    case Kind::Verifying: view->set_phase(Phase::VerifyingSignature); break;
    case Kind::ReadyToRestart:
      // The panel has no phase of its own for this state; it goes on showing the verification
      // while the loop is asked to quit.
      view->set_phase(Phase::VerifyingSignature);
      hand_over_for_restart();
      break;
  }
  // The texts set above can change the size of the content, so the shell is told after the last of
  // them.
  if (shell_) shell_->content_changed();
}

// The staged update is installed once the window has closed; a loop that can no longer end
// keeps the program as it is and drops the update.
void StateWatchers::hand_over_for_restart() {
  if (shell_ && shell_->quit_loop()) {
    // Set only after the shell has accepted the quit; a refused quit must not leave an install
    // marked for the exit.
    if (install_on_exit_) install_on_exit_->store(true);
    return;
  }
  (void)update_controller_->take_downloaded_update();
  // The staged update has been taken out and discarded by now. Going back to Available lets the
  // panel show the release again, together with the reason.
  update_controller_->publish_error(update::UpdateStatusKind::Available,
                                    AppError::message(kLoopEnded));
}

void StateWatchers::apply_connection_status(const ConnectionView& status) {
  AppState* state = globals_->app_state();
  using State = AppState::ConnectionState;
  // Read before the new state is written, since the check below needs the transition. Offline to
  // Online asks for updates; Online to Online, for example when just the checking flag changes,
  // does not.
  const bool was_online = state->connection_status() == State::Online;
  // The cast relies on ConnectionState having the same numbering as ConnectionView::state, 0 to 3.
  const auto now = static_cast<State>(status.state);
  state->set_connection_status(now);
  state->set_checking(status.checking);
  if (now == State::Online && !was_online) globals_->update_view()->check_for_updates();
  if (shell_) shell_->content_changed();
}

}  // namespace tarvo::ui
