// The update panel's buttons against the real update work and a fake release host, through to
// the install at exit. One window per process: this file holds one test.

#include "app/update_install.h"
#include "release_fixture.h"
#include "run_ui_harness.h"
#include "ui/start/run_ui.h"
#include "ui/globals/update_view.h"
#include "update/update_tasks.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace tarvo::ui {
namespace {

using Phase = UpdateView::UpdatePhase;
using test_support::read_file;

// Adds the window's side to the release fixture: options whose check and download callbacks start
// the real tasks, all on one controller, so the view and the test follow the same status.
class UpdatePanelInstall : public update::test::ReleaseFixture {
 protected:
  void SetUp() override {
    // Qt reads these when the application object is created, so they must be set before run_ui;
    // the last argument replaces inherited values.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    ReleaseFixture::SetUp();
  }

  UiOptions options(std::function<void()> script) {
    UiOptions o(StartScreen{StartScreen::Main{false, {}}});
    // The zero timer puts the script on the event loop, so it does not run inside the call to
    // start_system_events.
    o.start_system_events = [script = std::move(script)] {
      QTimer::singleShot(0, qApp, script);
      return std::vector<KeepAlive>{};
    };
    // A plain pointer that keeps nothing alive: the fixture's runtime has to outlive the callbacks
    // below.
    Runtime* rt = runtime_.get();
    auto controller = controller_;
    auto work = service();
    o.check_for_updates = [rt, controller, work] {
      (void)update::start_update_check(*rt, controller, work);
    };
    o.download_update = [rt, controller, work] {
      (void)update::start_update_download(*rt, controller, work);
    };
    o.update_controller = controller_;
    o.install_update_on_exit = install_;
    return o;
  }

  // Shared with the options, so the test can still read it after run_ui has consumed them.
  std::shared_ptr<std::atomic<bool>> install_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_P(UpdatePanelInstall, CheckAndDownloadFromThePanelInstallTheNewReleaseAtExit) {
  const std::filesystem::path marker = dir_ / "marker";
  // A real shell script, so that running the installed file leaves a trace in the marker. The
  // 300000 '#' characters form one comment line, which makes the download larger without changing
  // what the script does.
  const std::string program =
      "#!/bin/sh\necho started > '" + marker.string() + "'\n" + std::string(300000, '#') + "\n";
  publish(update::test::file_of(program));

  // Declared outside the script because callbacks on the loop write to them by reference until
  // run_ui returns.
  std::vector<Phase> phases;
  QString offered;
  const Status result = run_ui(options([&] {
    UpdateView* view = globals()->update_view();
    // Connected before the check starts, so that its first phase change is recorded too.
    QObject::connect(view, &UpdateView::phaseChanged, qApp,
                     [&phases, view] { phases.push_back(view->phase()); });
    view->check_for_updates();
    when(
        "the offered release", [view] { return view->phase() == Phase::UpdateAvailable; },
        [&offered, view] {
          offered = view->release().version;
          view->download_update();
          // The watcher ends the loop once the update is staged.
          QTimer::singleShot(60000, qApp, [] {
            ADD_FAILURE() << "the download did not end the loop";
            QCoreApplication::exit(1);
          });
        },
        30000);
  }));
  ASSERT_TRUE(result);
  EXPECT_EQ(offered, QStringLiteral("v0.0.9"));
  // The view follows the latest state, so passing kinds may be skipped; the last one is not.
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.back(), Phase::VerifyingSignature);
  // The controller's status is asked directly because it goes one step beyond the last phase the
  // view signalled.
  const update::UpdateStatus last = controller_->status();
  EXPECT_EQ(last.kind, update::UpdateStatusKind::ReadyToRestart) << last.error_message;
  ASSERT_TRUE(install_->load());

  std::optional<update::StagedUpdate> staged = controller_->take_downloaded_update();
  ASSERT_TRUE(staged);
  // Copied now, because `staged` is moved into install_update and the directory's removal is
  // checked afterwards.
  const std::filesystem::path staging = staged->staging_dir();
  // Downloading and staging must leave the executable alone; only install_update replaces it.
  EXPECT_EQ(read_file(exe_), "old version");
  auto installed = install_update(std::move(*staged));
  ASSERT_TRUE(installed) << installed.error().full_form();
  EXPECT_EQ(*installed, UpdateInstall::Started);
  EXPECT_EQ(read_file(exe_), program);
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(staging_dirs().empty());
  // The started program writes the marker in its own time, so this polls for up to 500 × 10 ms, or
  // 5 seconds.
  for (int i = 0; i < 500 && read_file(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(marker), "started\n");
}

// A single asset keeps this to one test instance, and so to one window in the process.
INSTANTIATE_TEST_SUITE_P(Assets, UpdatePanelInstall, ::testing::Values(update::test::kLinuxAsset));

}  // namespace
}  // namespace tarvo::ui
