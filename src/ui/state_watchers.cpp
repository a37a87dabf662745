/*
 * Mirrors the connection state into the window's globals and passes activation requests to the
 * shell. Both watch methods go through follow(), which applies the current value directly and then
 * has each reported change queue a new read on the event loop. The subscriptions stay in a member
 * list and end with the watcher.
 */
#include "ui/state_watchers.h"

#include "ui/app_state.h"
#include "ui/update_view.h"
#include "ui/window_globals.h"
#include "ui/window_shell.h"

#include <QPointer>

namespace tarvo::ui {

StateWatchers::StateWatchers(WindowGlobals* globals, WindowShell* shell, QObject* parent)
    : QObject(parent), globals_(globals), shell_(shell) {}

template <typename T, typename Apply>
KeepAlive StateWatchers::follow(WatchSource<T> source, Apply apply) {
  // A source without a read function is not followed, and the caller stores an empty handle for
  // it.
  if (!source.read) return {};
  apply(source.read());
  if (!source.subscribe) return {};
  QPointer<StateWatchers> self(this);
  auto read = source.read;
  return source.subscribe([self, read, apply] {
    QMetaObject::invokeMethod(
        self.data(),
        [self, read, apply] {
          // Reads at the time the queued call runs, so a late call applies the current value and
          // not the one that triggered it.
          if (self) apply(read());
        },
        Qt::QueuedConnection);
  });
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

void StateWatchers::apply_connection_status(const ConnectionView& status) {
  AppState* state = globals_->app_state();
  using State = AppState::ConnectionState;
  // Taken before the state is overwritten, so the update check follows a change to Online and is
  // not repeated while it stays Online.
  const bool was_online = state->connection_status() == State::Online;
  const auto now = static_cast<State>(status.state);
  state->set_connection_status(now);
  state->set_checking(status.checking);
  if (now == State::Online && !was_online) globals_->update_view()->check_for_updates();
}

}  // namespace tarvo::ui
