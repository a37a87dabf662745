/*
 * Runs the real run_ui event loop against fakes and checks what the window, tray and global
 * objects did. A test builds UiOptions through the fixture, whose start_system_events hook posts
 * the test's script to the loop; the script then drives the UI with nested when() waits, each step
 * starting once the previous condition holds. Scripts write their findings into locals or the
 * fixture, which stay valid because run_ui blocks until the loop ends, and most expectations are
 * checked after it returns. Each test needs a process of its own, as only one window can be made
 * per process.
 */
#include "ui/start/run_ui.h"

#include "run_ui_fakes.h"
#include "run_ui_harness.h"

#include "support/log_capture.h"
#include "ui/globals/app_state.h"
#include "ui/globals/config_error_state.h"
#include "ui/globals/settings_record.h"
#include "ui/globals/setup_state.h"
#include "ui/pages/system_settings_loader.h"
#include "ui/globals/update_view.h"
#include "ui/globals/web_links.h"
#include "update/update_status.h"
#include "ui/globals/window_event_state.h"
#include "ui/globals/window_frame.h"
#include "ui/globals/window_globals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvo::ui {
namespace {

// Tolerates a missing window, so it can serve as a wait condition before the window has been
// built.
bool shown() { return main_window() && main_window()->isVisible(); }

storage::ConfigState stored(CloseAction action) {
  Settings settings;
  settings.close_action = action;
  return storage::ConfigState::loaded(settings);
}

StartScreen main_screen(bool hidden) { return {StartScreen::Main{hidden, {}}}; }

// What followed a reset asked for on the configuration-error page.
struct ResetSeen {
  int prepares = 0;
  // Neither reset test expects this value, so a script that never got as far as recording the
  // screen makes them fail.
  AppState::Screen screen = AppState::Screen::BeforeStart;
  bool resetup = false;
};

// One window per process (first_window_of_process).
class RunUi : public testing::Test {
 protected:
  void SetUp() override {
    if (!first_window_of_process()) GTEST_SKIP() << "run this test in a process of its own";
  }

  // run_ui has returned by now: whatever it subscribed to must have been let go.
  void TearDown() override { EXPECT_FALSE(activation_.held_elsewhere()); }

  // `script` runs on the event loop once it has started.
  UiOptions options(StartScreen start, std::function<void()> script) {
    UiOptions o(std::move(start));
    o.activation_signal = activation_.source();
    // Reads close_action_ at the time of the call, so a script can change the stored choice while
    // the loop is running.
    o.stored_config = [this] { return stored(close_action_); };
    // The zero timer defers the script until the loop turns, even though the hook itself is called
    // earlier. The returned handle owns a dummy int whose deleter counts the release, which shows
    // when run_ui lets its listeners go.
    o.start_system_events = [this, script = std::move(script)] {
      QTimer::singleShot(0, qApp, script);
      return std::vector<KeepAlive>{std::shared_ptr<int>(new int(0), [this](int* p) {
        delete p;
        ++listeners_released_;
      })};
    };
    return o;
  }

  UiOptions options_with_tray(StartScreen start, std::function<void()> script) {
    UiOptions o = options(std::move(start), std::move(script));
    // Ownership of the tray goes to run_ui; tray_ only borrows it so that scripts can click it and
    // choose menu entries.
    o.make_tray = [this] {
      auto tray = std::make_unique<FakeTray>(tray_creations_);
      tray_ = tray.get();
      return tray;
    };
    return o;
  }

  // Starts on the configuration-error page, asks for a reset once the window is visible, and
  // records the screen 100 ms later. The delay gives the reset time to finish, and also lets a
  // refused reset show that nothing followed, where there would be no event to wait for.
  ResetSeen run_reset(storage::ConfigLoadError::Kind kind) {
    ResetSeen seen;
    auto error = std::make_shared<const storage::ConfigLoadError>(
        storage::ConfigLoadError{kind, AppError::message("配置文件已损坏")});
    UiOptions o =
        options_with_tray({StartScreen::ConfigError{error, "/srv/tarvo/config.bin"}}, [&seen] {
          when("the shown window", shown, [&seen] {
            globals()->config_error_state()->reset_config();
            QTimer::singleShot(100, qApp, [&seen] {
              seen.screen = globals()->app_state()->screen();
              seen.resetup = globals()->setup_state()->resetup();
              QCoreApplication::exit(0);
            });
          });
        });
    // Answers from another thread, so the result has to find its own way back to the UI thread.
    // The join keeps the captured reference to done valid; in turn, done must not wait for the
    // thread that called this hook, which is blocked until it returns.
    o.page_storage.prepare_setup = [&seen](StorageDone<storage::SetupCheck> done) {
      ++seen.prepares;
      std::thread([&done] { done(storage::SetupCheck{true, false, false}); }).join();
    };
    EXPECT_TRUE(run_ui(std::move(o)));
    return seen;
  }

  Published<std::uint8_t> activation_{0};
  CloseAction close_action_ = CloseAction::HideToTray;
  // Valid while run_ui runs.
  FakeTray* tray_ = nullptr;
  int tray_creations_ = 0;
  // Must stay 0 while the loop runs and become 1 once run_ui has returned.
  int listeners_released_ = 0;
};

TEST_F(RunUi, HiddenStartStaysHiddenUntilActivatedAndTrayQuitEndsIt) {
  bool hidden_at_start = false;
  bool activated = false;
  // Starts at -1 so that a script that never ran cannot pass for the expected 0.
  int released_during_loop = -1;
  const Status result = run_ui(options_with_tray(main_screen(true), [&] {
    QTimer::singleShot(200, qApp, [&] {
      hidden_at_start = main_window() && !main_window()->isVisible();
      released_during_loop = listeners_released_;
      activation_.publish(1);
      when("activation", shown, [&] {
        activated = true;
        tray_->choose(QStringLiteral("退出"));
      });
    });
  }));
  ASSERT_TRUE(result);
  EXPECT_TRUE(hidden_at_start);
  EXPECT_TRUE(activated);
  EXPECT_EQ(tray_creations_, 1);
  EXPECT_EQ(released_during_loop, 0);
  EXPECT_EQ(listeners_released_, 1);
}

TEST_F(RunUi, ActivationAlreadyRequestedShowsAHiddenStart) {
  // Published before run_ui subscribes and never again, so the window only appears if the current
  // value is looked at as well as later changes.
  activation_.publish(1);
  bool activated = false;
  const Status result = run_ui(options_with_tray(main_screen(true), [&] {
    when("activation", shown, [&] {
      activated = true;
      tray_->choose(QStringLiteral("退出"));
    });
  }));
  ASSERT_TRUE(result);
  EXPECT_TRUE(activated);
}

TEST_F(RunUi, WithoutTrayAHiddenStartIsShownAndAWindowCloseQuits) {
  bool revealed = false;
  // Uses options() without a tray, so the request to start hidden cannot be honoured: the window
  // must be visible and its content no longer hidden.
  const Status result = run_ui(options(main_screen(true), [&] {
    when(
        "the revealed window",
        [] { return shown() && !globals()->window_event_state()->content_hidden(); },
        [&] {
          revealed = true;
          // HideToTray is stored, but nothing could bring a hidden window back.
          main_window()->close();
        });
  }));
  ASSERT_TRUE(result);
  EXPECT_TRUE(revealed);
}

// Goes through both ways of closing, the window's own close and the frame's close request, and
// both ways back, the tray click and the tray menu. Each return is awaited before the next close,
// so every hide starts from a visible window.
TEST_F(RunUi, ClosingHidesToTrayWhileStoredSoAndQuitsOnceQuitIsStored) {
  bool hidden_by_close = false;
  bool hidden_by_button = false;
  bool loop_went_on = false;
  const Status result = run_ui(options_with_tray(main_screen(false), [&] {
    when("the shown window", shown, [&] {
      main_window()->close();
      hidden_by_close = !main_window()->isVisible();
      tray_->click();
      when("the tray click", shown, [&] {
        globals()->window_frame()->close_requested();
        hidden_by_button = !main_window()->isVisible();
        tray_->choose(QStringLiteral("显示窗口"));
        when("the tray menu", shown, [&] {
          loop_went_on = true;
          // Changed while the loop runs: the next close can only quit if the stored choice is read
          // again at that moment rather than remembered from the start.
          close_action_ = CloseAction::Quit;
          main_window()->close();
        });
      });
    });
  }));
  ASSERT_TRUE(result);
  EXPECT_TRUE(hidden_by_close);
  EXPECT_TRUE(hidden_by_button);
  EXPECT_TRUE(loop_went_on);
}

// close_action_ is still HideToTray and a tray exists, so only the wizard screen itself can
// explain why this close ends the loop.
TEST_F(RunUi, ClosingTheSetupWizardQuitsWhateverIsStored) {
  AppState::Screen screen = AppState::Screen::BeforeStart;
  const Status result = run_ui(options_with_tray({StartScreen::Setup{}}, [&] {
    when("the shown window", shown, [&] {
      screen = globals()->app_state()->screen();
      globals()->window_frame()->close_requested();
    });
  }));
  ASSERT_TRUE(result);
  EXPECT_EQ(screen, AppState::Screen::Setup);
}

// On a first start the wizard asks for the system settings while the window is being built.
TEST_F(RunUi, AFirstStartThroughTheWizardShowsTheSystemSettingsAsRead) {
  (void)test_support::take_log_records();
  const storage::SystemSettings system{storage::kNcsiUnreadable, storage::kLoginStartOn};
  std::vector<UiSystemSettings> seen;
  AppState::Screen first_screen = AppState::Screen::BeforeStart;
  bool finished = false;
  UiOptions o = options_with_tray({StartScreen::Setup{}}, [&] {
    first_screen = globals()->app_state()->screen();
    when(
        "the system settings", [] { return globals()->app_state()->system_settings().loaded; },
        [&] {
          const QVariantMap choices{{"settings", QVariant::fromValue(UiSettings::defaults())},
                                    {"login_start_changed", false},
                                    {"login_start", false},
                                    {"ncsi_disabled", false},
                                    {"ncsi_changed", false}};
          globals()->setup_state()->finish_setup(choices, QStringLiteral("2023001"),
                                                 QStringLiteral("pw"));
          when(
              "the main screen",
              [] { return globals()->app_state()->screen() == AppState::Screen::Main; },
              [&] {
                finished = true;
                QCoreApplication::exit(0);
              });
        });
  });
  // The reply comes from another thread, which is joined before the hook returns, so the captured
  // reference to done stays valid.
  o.load_system_settings = [system](std::function<void(SystemSettingsReply)> done) {
    std::thread([&done, system] { done(system); }).join();
  };
  // Hands back the same system settings that were loaded, so finishing the wizard gives the pages
  // no new value to report.
  o.page_storage.complete_setup = [system](Settings settings, std::optional<storage::Credentials>,
                                           storage::SystemSettings,
                                           StorageDone<storage::SaveOutcome> done) {
    std::thread([&] { done(storage::SaveOutcome{{}, settings, system}); }).join();
  };
  // Every value the pages are given, from before the first screen on.
  o.start_system_events = [&seen, start = std::move(o.start_system_events)] {
    // Connected before the script is posted, so values that arrive ahead of the script are
    // recorded too. Passing app as the context object ties the connection to its lifetime.
    AppState* app = globals()->app_state();
    QObject::connect(app, &AppState::system_settingsChanged, app,
                     [&seen, app] { seen.push_back(app->system_settings()); });
    // The wrapped hook must still run, since it posts the script and supplies the handles run_ui
    // keeps. It was moved into the capture before the assignment replaced it.
    return start();
  };
  ASSERT_TRUE(run_ui(std::move(o)));
  EXPECT_EQ(first_screen, AppState::Screen::Setup);
  EXPECT_TRUE(finished);
  // Exactly one change is allowed: a placeholder sent ahead of the real values, or a repeat after
  // the wizard finishes, would make the list longer.
  EXPECT_EQ(seen, std::vector<UiSystemSettings>{to_ui_system_settings(system)});
  // Leftover records were drained at the start of the test, so these belong to this run. None may
  // carry the message that the system settings could not be read, although one of the values is
  // itself kNcsiUnreadable.
  for (const LogRecord& r : test_support::take_log_records()) {
    EXPECT_NE(std::string(r.message), "无法读取系统设置") << r.detail.str();
  }
}

TEST_F(RunUi, ARejectedConfigurationCanBeResetIntoTheWizard) {
  // The error kind is all that differs from the next test: Invalid lets the reset through to the
  // wizard, while Read leaves the error page in place and never calls prepare_setup.
  ResetSeen seen = run_reset(storage::ConfigLoadError::Kind::Invalid);
  EXPECT_EQ(seen.prepares, 1);
  EXPECT_EQ(seen.screen, AppState::Screen::Setup);
  EXPECT_TRUE(seen.resetup);
}

TEST_F(RunUi, AnUnreadableConfigurationOffersNoReset) {
  ResetSeen seen = run_reset(storage::ConfigLoadError::Kind::Read);
  EXPECT_EQ(seen.prepares, 0);
  EXPECT_EQ(seen.screen, AppState::Screen::ConfigError);
  EXPECT_FALSE(seen.resetup);
}

}  // namespace
}  // namespace tarvo::ui

namespace tarvo::ui {
namespace {

// A connection status whose first read is overtaken: the check finishes and sends Online
// right after the window has read Connecting.
struct OvertakenStatus {
  // Guards the three members below, which the read, subscribe and release closures all touch.
  std::mutex mutex;
  ConnectionView value{};
  bool read_before = false;
  std::function<void()> changed;

  // Returns a read function and a subscribe function. Both hold self, so the state outlives the
  // test's own pointer if need be. The first read takes the old value, stores the new one and
  // notifies before returning, so the caller hears of the change while still about to receive the
  // outdated value. If nobody has subscribed by then, no notification is sent and only a second
  // read can find the new value.
  WatchSource<ConnectionView> source(const std::shared_ptr<OvertakenStatus>& self) {
    return {[self] {
              std::function<void()> changed;
              ConnectionView seen;
              {
                std::lock_guard lock(self->mutex);
                seen = self->value;
                // exchange returns the previous flag, so this branch is taken on the first read
                // only; later reads return the stored value unchanged.
                if (!std::exchange(self->read_before, true)) {
                  self->value = ConnectionView{false, 1};
                  changed = self->changed;
                }
              }
              // Called after the lock is released, because a callback that reads the status again
              // would otherwise lock the same non-recursive mutex twice.
              if (changed) changed();
              return seen;
            },
            [self](std::function<void()> on_change) -> KeepAlive {
              std::lock_guard lock(self->mutex);
              self->changed = std::move(on_change);
              // The pointer is null, but the deleter still runs when the last handle goes, and
              // that is what unsubscribes.
              return KeepAlive(nullptr, [self](void*) {
                std::lock_guard inner(self->mutex);
                self->changed = nullptr;
              });
            }};
  }
};

TEST_F(RunUi, AStatusSentRightAfterTheFirstReadIsShown) {
  auto status = std::make_shared<OvertakenStatus>();
  AppState::ConnectionState shown_state = AppState::ConnectionState::Connecting;
  UiOptions o = options(main_screen(false), [&] {
    // A fixed delay rather than a wait for Online, so that an outdated Connecting applied after
    // the newer value would still be caught.
    QTimer::singleShot(300, qApp, [&] {
      shown_state = globals()->app_state()->connection_status();
      QCoreApplication::exit(0);
    });
  });
  o.connection_status = status->source(status);
  ASSERT_TRUE(run_ui(std::move(o)));
  EXPECT_EQ(shown_state, AppState::ConnectionState::Online);
}

TEST_F(RunUi, UpdateStateReachesThePanelAndAStagedUpdateEndsTheLoopForTheInstall) {
  auto controller = std::make_shared<update::UpdateController>();
  auto install = std::make_shared<std::atomic<bool>>(false);
  UiOptions o = options(main_screen(false), [&] {
    // Later steps capture this pointer by value, since the local is gone by the time they run. The
    // controller and the install flag may be captured by reference because they belong to the test
    // body, which is still inside run_ui.
    UpdateView* view = globals()->update_view();
    ASSERT_TRUE(controller->begin_check());
    controller->finish_check(update::AvailableUpdate{"v0.0.9", "https://f", "https://s"});
    when(
        "the offered release",
        [view] { return view->phase() == UpdateView::UpdatePhase::UpdateAvailable; },
        [&, view] {
          EXPECT_EQ(view->release().version, QStringLiteral("v0.0.9"));
          EXPECT_EQ(view->release().page_url, WebLinks::release_page(QStringLiteral("v0.0.9")));
          ASSERT_TRUE(controller->begin_download());
          // The expected texts show the order: 3145728 bytes in total (3.0 MiB), 524288 per second
          // (512.0 KiB/s) and 1048576 received (1.0 MiB), which makes 33%.
          controller->publish_download_progress({3145728, 524288, 1048576});
          when(
              "the download's progress", [view] { return view->download_progress().determinate; },
              [&, view] {
                EXPECT_EQ(view->phase(), UpdateView::UpdatePhase::Downloading);
                EXPECT_EQ(view->download_progress().text,
                          QStringLiteral("1.0 MiB / 3.0 MiB（33%）"));
                EXPECT_EQ(view->download_progress().detail, QStringLiteral("512.0 KiB/s"));
                // Still false during the download, so the true value checked after the loop must
                // come from the step to ReadyToRestart.
                EXPECT_FALSE(install->load());
                // The script never asks for an exit; this state change alone has to end the loop.
                controller->set_kind(update::UpdateStatusKind::ReadyToRestart);
              });
        });
  });
  o.update_controller = controller;
  o.install_update_on_exit = install;
  const Status result = run_ui(std::move(o));
  ASSERT_TRUE(result);
  EXPECT_TRUE(install->load());
}

// A staged update already waiting when the window is built ends the loop as soon as it runs.
TEST_F(RunUi, AnUpdateReadyBeforeTheLoopRunsEndsItForTheInstall) {
  auto controller = std::make_shared<update::UpdateController>();
  // Set before run_ui can subscribe, so no change notification will follow and the state has to be
  // noticed from its current value.
  controller->set_kind(update::UpdateStatusKind::ReadyToRestart);
  auto install = std::make_shared<std::atomic<bool>>(false);
  UiOptions o = options(main_screen(false), [] {
    // The condition never holds and the action is empty, so the script itself does nothing to end
    // the loop.
    when(
        "the end of the loop", [] { return false; }, [] {}, 10000);
  });
  o.update_controller = controller;
  o.install_update_on_exit = install;
  ASSERT_TRUE(run_ui(std::move(o)));
  EXPECT_TRUE(install->load());
  // Ending the loop must leave the state as it was, still ready for the install.
  EXPECT_EQ(controller->status().kind, update::UpdateStatusKind::ReadyToRestart);
}

}  // namespace
}  // namespace tarvo::ui
