#pragma once

#include "ui/globals/system_theme.h"

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarvo::fakes {
class FakeHttpServer;
}

namespace tarvo::ui {

// What the QML tests need beyond TestCase: handlers that count calls, auto-repeated keys, the
// window-system report and the input-kind filter of the real window.
class TestHelper : public QObject {
  Q_OBJECT
  Q_PROPERTY(int start_move_calls MEMBER start_move_calls_ NOTIFY countsChanged)
  Q_PROPERTY(int close_calls MEMBER close_calls_ NOTIFY countsChanged)
  Q_PROPERTY(int update_checks MEMBER update_checks_ NOTIFY countsChanged)
  Q_PROPERTY(QList<int> resize_edges MEMBER resize_edges_ NOTIFY countsChanged)
  Q_PROPERTY(int reconnect_requests MEMBER reconnect_requests_ NOTIFY countsChanged)
  Q_PROPERTY(int system_reads MEMBER system_reads_ NOTIFY countsChanged)
  // What SetupState.finish_setup handed over, one map per call, as the logic received it.
  Q_PROPERTY(QVariantList finish_requests MEMBER finish_requests_ NOTIFY countsChanged)
  Q_PROPERTY(QVariantList settings_saves MEMBER settings_saves_ NOTIFY countsChanged)
  Q_PROPERTY(QVariantList account_saves MEMBER account_saves_ NOTIFY countsChanged)
  Q_PROPERTY(int downloads MEMBER downloads_ NOTIFY countsChanged)
  Q_PROPERTY(QStringList opened_addresses MEMBER opened_addresses_ NOTIFY countsChanged)
  Q_PROPERTY(bool open_succeeds MEMBER open_succeeds_ NOTIFY countsChanged)

 public:
  using QObject::QObject;

  Q_INVOKABLE void reset_counts();
  // Puts counting handlers on the globals the test's QML sees.
  Q_INVOKABLE void install(QObject* window_frame);
  Q_INVOKABLE void send_key(QQuickItem* item, int key, bool auto_repeat);
  // The window system's report, read through the same path as the system's own.
  Q_INVOKABLE void set_system_theme(int scheme, const QColor& accent);
  // Changes the report without telling anyone, as the system does before it announces it.
  Q_INVOKABLE void change_system_theme_unannounced(int scheme, const QColor& accent);
  Q_INVOKABLE void announce_theme_change(QQuickItem* item);
  // Publishes a connection state from another thread, as the logic does.
  Q_INVOKABLE void publish_connection(int state, bool checking);
  // Puts the real window hooks (input kind, first-frame reveal, close) on the item's window.
  Q_INVOKABLE void attach_shell(QQuickItem* item);
  // Feeds LogList.entries from a queue through the window's own feed, as the log thread does.
  Q_INVOKABLE void start_log_feed();
  Q_INVOKABLE void send_log_record(int level, const QString& message, const QString& detail,
                                   const QString& file, int line);
  // A snapshot of `count` records "snapshot 0" (newest) to "snapshot count-1".
  Q_INVOKABLE void send_log_snapshot(int count);
  // The settings page's globals as the logic writes them, each in one piece.
  Q_INVOKABLE void set_settings_status(const QString& text, int kind);
  Q_INVOKABLE void set_stored_settings(const QVariant& settings);
  Q_INVOKABLE void set_system_settings(bool ncsi_probe_disabled, bool ncsi_known,
                                       int login_start_state);
  // Puts the real page tasks on the globals, over a storage thread whose answers the test
  // gives: the reset's setup check or, with a non-empty text, its error.
  Q_INVOKABLE void start_page_tasks();
  // The update panel's records, which QML cannot build itself.
  Q_INVOKABLE void set_release(const QString& page_url, const QString& version);
  Q_INVOKABLE void set_download_progress(const QString& text, const QString& detail,
                                         double fraction, bool determinate);
  Q_INVOKABLE int pending_resets() const;
  Q_INVOKABLE void answer_reset(const QString& error);
  // Stops the clock of every transition: they then move only by advance_animations, until
  // release_animations, so that a test can look at one in the middle.
  Q_INVOKABLE void hold_animations();
  Q_INVOKABLE void advance_animations(int milliseconds);
  Q_INVOKABLE void release_animations();
  // A loopback HTTP server that nothing should reach; returns its port.
  Q_INVOKABLE int start_listener();
  // Connections the listener has accepted, whether or not a request came on them.
  Q_INVOKABLE int listener_connections() const;

 signals:
  void countsChanged();

 private:
  class WindowGlobals* globals_ = nullptr;
  int start_move_calls_ = 0;
  int close_calls_ = 0;
  int update_checks_ = 0;
  QList<int> resize_edges_;
  int reconnect_requests_ = 0;
  int system_reads_ = 0;
  QVariantList finish_requests_;
  QVariantList settings_saves_;
  QVariantList account_saves_;
  int downloads_ = 0;
  QStringList opened_addresses_;
  bool open_succeeds_ = true;
  struct LogFeedFixture;
  std::shared_ptr<LogFeedFixture> log_feed_;
  struct HeldStorage;
  std::shared_ptr<HeldStorage> storage_;
  class PageTasks* page_tasks_ = nullptr;
  std::shared_ptr<fakes::FakeHttpServer> listener_;
  struct Published;
  std::shared_ptr<Published> published_;
  std::shared_ptr<void> watchers_;
  class HeldAnimationClock;
  std::shared_ptr<HeldAnimationClock> held_clock_;
  std::shared_ptr<SystemTheme::Report> reported_ = std::make_shared<SystemTheme::Report>();
};

}  // namespace tarvo::ui
