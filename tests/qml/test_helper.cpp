/*
 * Lets QML tests drive the UI's globals without the real application behind them. install comes
 * first: it finds the globals and puts recording handlers on them, which store each call and emit
 * countsChanged so that tests can wait for it. Other methods play the outside world by pushing in
 * settings, log records, theme readings, connection states and storage answers. Log feed, page
 * tasks and animation clock each have a start or hold method that must run before the methods that
 * feed them.
 */
#include "test_helper.h"

#include "fake_http_server.h"

#include "ui/globals/app_state.h"
#include "ui/pages/log_feed.h"
#include "ui/globals/log_list.h"
#include "ui/pages/page_tasks.h"
#include "ui/globals/setup_state.h"
#include "ui/globals/settings_state.h"
#include "ui/start/state_watchers.h"
#include "ui/globals/system_theme.h"
#include "ui/globals/update_view.h"
#include "ui/globals/web_links.h"
#include "ui/globals/window_frame.h"
#include "ui/globals/window_globals.h"
#include "ui/shell/window_shell.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <deque>
#include <mutex>
#include <thread>

namespace tarvo::ui {

// Shared between the thread that publishes and the watchers that read; the mutex guards both value
// and changed.
struct TestHelper::Published {
  std::mutex mutex;
  ConnectionView value;
  std::function<void()> changed;
};

void TestHelper::install(QObject* window_frame) {
  // The frame's parent must be the WindowGlobals; for any other parent the cast gives null, which
  // is dereferenced just below.
  globals_ = qobject_cast<WindowGlobals*>(window_frame->parent());
  // A fresh state and a cleared watchers_ make the next publish_connection build watchers for the
  // globals just installed.
  published_ = std::make_shared<Published>();
  watchers_.reset();
  WindowFrame* frame = globals_->window_frame();
  frame->on_start_move().set_handler([this] {
    ++start_move_calls_;
    emit countsChanged();
  });
  frame->on_close_requested().set_handler([this] {
    ++close_calls_;
    emit countsChanged();
  });
  frame->on_start_resize().set_handler([this](WindowFrame::ResizeEdge edge) {
    resize_edges_.append(static_cast<int>(edge));
    emit countsChanged();
  });
  globals_->update_view()->on_check_for_updates().set_handler([this] {
    ++update_checks_;
    emit countsChanged();
  });
  globals_->app_state()->on_request_reconnect().set_handler([this] {
    ++reconnect_requests_;
    emit countsChanged();
  });
  globals_->app_state()->on_load_system_settings().set_handler([this] {
    ++system_reads_;
    emit countsChanged();
  });
  globals_->setup_state()->on_finish_setup().set_handler([this](const SaveSettingsRequest& r,
                                                                const QString& account,
                                                                const QString& password) {
    const UiSettings& s = r.settings;
    // Stored as a map so that a test can read each value by its key.
    finish_requests_.append(QVariantMap{{"login_start_changed", r.login_start_changed},
                                        {"login_start", r.login_start},
                                        {"ncsi_disabled", r.ncsi_disabled},
                                        {"ncsi_changed", r.ncsi_changed},
                                        {"check_interval_secs", s.check_interval_secs},
                                        {"close_to_tray", s.close_to_tray},
                                        {"dorm_enhanced_security", s.dorm_enhanced_security},
                                        {"dorm_device_type", static_cast<int>(s.dorm_device_type)},
                                        {"dorm_seamless_auth", s.dorm_seamless_auth},
                                        {"check_on_network_change", s.check_on_network_change},
                                        {"check_on_wake", s.check_on_wake},
                                        {"account", account},
                                        {"password", password}});
    emit countsChanged();
  });
  // The page relies on the real handlers' guard and their running kind, set before they return.
  SettingsState* settings = globals_->settings_state();
  settings->on_save_settings().set_handler([this, settings](const SaveSettingsRequest& r) {
    // Nothing here ends the running state. Until the test calls set_settings_status with another
    // kind, further saves are dropped and not recorded; the account handler shares this status, so
    // either kind of save blocks both.
    if (settings->status().kind == StatusMessage::Kind::Running) return;
    settings->set_status({QString(), StatusMessage::Kind::Running});
    settings_saves_.append(QVariantMap{{"settings", QVariant::fromValue(r.settings)},
                                       {"login_start_changed", r.login_start_changed},
                                       {"login_start", r.login_start},
                                       {"ncsi_disabled", r.ncsi_disabled},
                                       {"ncsi_changed", r.ncsi_changed}});
    emit countsChanged();
  });
  settings->on_save_account().set_handler(
      [this, settings](const QString& account, const QString& password) {
        if (settings->status().kind == StatusMessage::Kind::Running) return;
        settings->set_status({QString(), StatusMessage::Kind::Running});
        // Wrapped in one QVariant, so each save adds a single entry that holds account and
        // password together.
        account_saves_.append(QVariant(QStringList{account, password}));
        emit countsChanged();
      });
  globals_->update_view()->on_download_update().set_handler([this] {
    ++downloads_;
    emit countsChanged();
  });
  // Tests never reach the desktop's browser.
  globals_->web_links()->set_opener([this](const QUrl& url) {
    opened_addresses_.append(url.toString());
    emit countsChanged();
    // Read at the time of the call, so a test can make the opening fail; the address is recorded
    // either way.
    return open_succeeds_;
  });
}

// Does nothing before install. The kind is cast unchecked, so it must be a value of
// StatusMessage::Kind.
void TestHelper::set_settings_status(const QString& text, int kind) {
  if (globals_) {
    globals_->settings_state()->set_status({text, static_cast<StatusMessage::Kind>(kind)});
  }
}

void TestHelper::set_stored_settings(const QVariant& settings) {
  if (globals_) globals_->app_state()->set_settings(UiSettings::from_variant(settings));
}

void TestHelper::set_system_settings(bool ncsi_probe_disabled, bool ncsi_known,
                                     int login_start_state) {
  if (globals_) {
    globals_->app_state()->set_system_settings(
        {ncsi_probe_disabled, ncsi_known, true,
         static_cast<UiSystemSettings::LoginStartState>(login_start_state)});
  }
}

// The member order matters: feed is given the address of model, so model is declared first and is
// destroyed after it.
struct TestHelper::LogFeedFixture {
  explicit LogFeedFixture(Receiver<LogViewUpdate> rx, Sender<LogViewUpdate> sender)
      : tx(std::move(sender)), feed(std::move(rx), &model) {}
  LogRecordModel model;
  Sender<LogViewUpdate> tx;
  LogFeed feed;
};

void TestHelper::start_log_feed() {
  auto [tx, rx] = make_queue<LogViewUpdate>(kUnbounded);
  // The list must let go of the old model before the next line replaces the fixture that owns it.
  // On the first call there is nothing to detach.
  if (log_feed_) globals_->log_list()->set_entries(nullptr);
  log_feed_ = std::make_shared<LogFeedFixture>(std::move(rx), std::move(tx));
  globals_->log_list()->set_entries(&log_feed_->model);
}

namespace {

LogRecord test_record(int level, const QString& message, const QString& detail, const QString& file,
                      int line) {
  LogRecord r;
  r.time = SharedText("2024/3/9 08:05:07");
  r.level = static_cast<LogLevel>(level);
  r.message = SharedText(message.toStdString());
  r.detail = SharedText(detail.toStdString());
  r.source_file = SharedText(file.toStdString());
  r.source_line = line;
  r.build_id = SharedText("abc1234");
  return r;
}

}  // namespace

// Needs start_log_feed first, as log_feed_ is used unchecked. The record takes the queue to the
// feed rather than being put into the model here.
void TestHelper::send_log_record(int level, const QString& message, const QString& detail,
                                 const QString& file, int line) {
  log_feed_->tx.try_send(
      LogViewUpdate{LogViewUpdate::Record{test_record(level, message, detail, file, line)}});
}

// A count of 3 sends one update with the records "snapshot 0" to "snapshot 2", all at level 0; a
// count of 0 still sends an empty snapshot.
void TestHelper::send_log_snapshot(int count) {
  LogViewUpdate::Snapshot snapshot;
  for (int i = 0; i < count; ++i)
    snapshot.records.push_back(test_record(0, QStringLiteral("snapshot %1").arg(i), {}, {}, 0));
  log_feed_->tx.try_send(LogViewUpdate{std::move(snapshot)});
}

// Clears what the handlers recorded and lets opening succeed again. The log feed, held resets and
// published connection stay as they are. One signal at the end covers all the changes.
void TestHelper::reset_counts() {
  start_move_calls_ = close_calls_ = update_checks_ = reconnect_requests_ = system_reads_ =
      downloads_ = 0;
  finish_requests_.clear();
  resize_edges_.clear();
  settings_saves_.clear();
  account_saves_.clear();
  opened_addresses_.clear();
  open_succeeds_ = true;
  emit countsChanged();
}

// Sends only the press, with no release, and sends it to the window so that it takes the usual
// path to the item with focus. Without an item in a window nothing happens. sendEvent delivers
// before it returns, so the event can live on the stack.
void TestHelper::send_key(QQuickItem* item, int key, bool auto_repeat) {
  QQuickWindow* window = item ? item->window() : nullptr;
  if (!window) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), auto_repeat);
  QCoreApplication::sendEvent(window, &press);
}

void TestHelper::set_system_theme(int scheme, const QColor& accent) {
  *reported_ = {static_cast<SystemTheme::ColorScheme>(scheme), accent};
  // The reader keeps its own copy of the pointer and looks through it on each call, so later
  // changes to the reading reach it without a new reader.
  auto reported = reported_;
  globals_->system_theme()->set_reader([reported] { return *reported; });
}

// Changes only what the reader returns the next time it is asked; announce_theme_change sends the
// event that tells the window.
void TestHelper::change_system_theme_unannounced(int scheme, const QColor& accent) {
  *reported_ = {static_cast<SystemTheme::ColorScheme>(scheme), accent};
}

void TestHelper::announce_theme_change(QQuickItem* item) {
  QEvent change(QEvent::ThemeChange);
  if (item && item->window()) QCoreApplication::sendEvent(item->window(), &change);
}

// The first call after install creates the watchers; later calls only publish through the same
// state.
void TestHelper::publish_connection(int state, bool checking) {
  if (!watchers_) {
    auto* watchers = new StateWatchers(globals_, nullptr, this);
    // A weak pointer, so the watchers don't keep a replaced state alive; once it is gone they read
    // a default ConnectionView.
    std::weak_ptr<Published> weak = published_;
    watchers->watch_connection_status({[weak] {
                                         auto p = weak.lock();
                                         if (!p) return ConnectionView{};
                                         std::lock_guard lock(p->mutex);
                                         return p->value;
                                       },
                                       [weak](std::function<void()> changed) -> KeepAlive {
                                         if (auto p = weak.lock()) {
                                           std::lock_guard lock(p->mutex);
                                           p->changed = std::move(changed);
                                         }
                                         // The subscription itself lives in p->changed, so this
                                         // token is a placeholder and dropping it unsubscribes
                                         // nothing.
                                         return std::make_shared<int>(0);
                                       }});
    // The empty deleter makes watchers_ a mere marker that watchers exist: resetting it in install
    // doesn't delete the object.
    watchers_ = std::shared_ptr<void>(watchers, [](void*) {});
  }
  // Publishing from another thread makes the callback run off the caller's thread, and the join
  // means it has returned before the test goes on.
  std::thread([p = published_, state, checking] {
    std::function<void()> changed;
    {
      std::lock_guard lock(p->mutex);
      p->value = {checking, static_cast<std::uint8_t>(state)};
      // Copied under the lock but called after it is released: a callback that reads the value
      // would lock the same mutex again and deadlock.
      changed = p->changed;
    }
    if (changed) changed();
  }).join();
}

void TestHelper::attach_shell(QQuickItem* item) {
  if (item && item->window()) new WindowShell(item->window(), globals_, {});
}

// Reset requests that wait for the test's answer, oldest first.
struct TestHelper::HeldStorage {
  std::deque<StorageDone<storage::SetupCheck>> resets;
};

void TestHelper::start_page_tasks() {
  delete page_tasks_;
  storage_ = std::make_shared<HeldStorage>();
  PageStorage storage = stopped_page_storage();
  // Only this operation is replaced; the rest stay as stopped_page_storage gives them. The request
  // is kept instead of answered, so a test can look at the page while a reset is pending.
  storage.prepare_setup = [held = storage_](StorageDone<storage::SetupCheck> done) {
    held->resets.push_back(std::move(done));
  };
  page_tasks_ = new PageTasks(globals_, std::move(storage), QStringLiteral("/srv/tarvo"),
                              [] { return LoopPhase::Running; });
  page_tasks_->install_reset_config();
}

void TestHelper::set_release(const QString& page_url, const QString& version) {
  globals_->update_view()->set_release({page_url, version});
}

void TestHelper::set_download_progress(const QString& text, const QString& detail, double fraction,
                                       bool determinate) {
  globals_->update_view()->set_download_progress(
      {text, detail, static_cast<float>(fraction), determinate});
}

int TestHelper::pending_resets() const {
  return storage_ ? static_cast<int>(storage_->resets.size()) : 0;
}

// Answers the oldest waiting reset: an empty error gives a successful check, any other text a
// failure with that text. With nothing waiting the call is ignored.
void TestHelper::answer_reset(const QString& error) {
  if (!storage_ || storage_->resets.empty()) return;
  StorageDone<storage::SetupCheck> done = std::move(storage_->resets.front());
  // Removed before it is called, so a reset requested from inside the callback joins a queue that
  // no longer holds this one.
  storage_->resets.pop_front();
  if (error.isEmpty())
    done(storage::SetupCheck{true, false, true});
  else
    done(StorageAnswer<storage::SetupCheck>(error.toStdString()));
}

// Time passes only through step: after step(100) and step(50) elapsed() is 150. The sum is updated
// before advance(), which makes the animations read it.
class TestHelper::HeldAnimationClock : public QAnimationDriver {
 public:
  void step(int milliseconds) {
    elapsed_ += milliseconds;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }

 private:
  qint64 elapsed_ = 0;
};

// From here on animations stand still until advance_animations moves them, and release_animations
// has to hand timing back to Qt.
void TestHelper::hold_animations() {
  held_clock_ = std::make_shared<HeldAnimationClock>();
  held_clock_->install();
}

void TestHelper::advance_animations(int milliseconds) {
  if (held_clock_) held_clock_->step(milliseconds);
}

void TestHelper::release_animations() {
  // Uninstalled before the pointer is dropped, so Qt isn't left with a destroyed driver.
  if (held_clock_) held_clock_->uninstall();
  held_clock_.reset();
}

// Each call makes a new server, so listener_connections then counts for that one alone.
int TestHelper::start_listener() {
  listener_ = std::make_shared<fakes::FakeHttpServer>();
  return listener_->port();
}

int TestHelper::listener_connections() const {
  return listener_ ? static_cast<int>(listener_->connections()) : 0;
}

}  // namespace tarvo::ui
