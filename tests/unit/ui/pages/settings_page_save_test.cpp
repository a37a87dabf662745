// The settings page saving through the real handlers and a real storage thread into a program
// directory of the test's own, read back from config.bin and the credential store.

#include "app/storage/credentials.h"
#include "app/storage/settings_file.h"
#include "app/storage/storage_handle.h"
#include "app/storage/storage_worker.h"
#include "core/runtime.h"
#include "fake_system.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "ui/globals/app_state.h"
#include "ui/pages/page_storage.h"
#include "ui/pages/page_tasks.h"
#include "ui/globals/settings_record.h"
#include "ui/globals/settings_state.h"
#include "ui/globals/window_globals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <thread>

// Statically linked QML modules have to be imported by name, or the engine cannot find their types
// when the page is loaded.
Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

namespace tarvo::ui {
namespace {

using storage::StorageRequest;

// One application for the whole run: the animation timers of a destroyed one outlive it.
void ensure_application() {
  // Static because QGuiApplication refers to argc and argv for as long as it lives, which here is
  // the rest of the process.
  static char name[] = "page_e2e";
  static char* argv[] = {name, nullptr};
  static int argc = 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

// The common starting point: written to config.bin, published as the loaded config and shown in
// the app state. Expected results are built from it by changing single fields.
Settings stored_settings() {
  Settings s;
  s.check_interval_secs = 60;
  s.dorm_device_type = DeviceType::Phone;
  s.dorm_auth_mode = DormAuthMode::Seamless;
  s.check_on_network_change = true;
  s.check_on_wake = true;
  return s;
}

using test_support::read_file_bytes;

class SettingsPageSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_application(); }
  void SetUp() override {
    // The file is in place before the storage thread starts, so the thread never meets an empty
    // directory.
    const std::vector<std::uint8_t> bytes = storage::encode_config(stored_settings());
    std::ofstream(storage::config_path(dir.path()), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The handle gets a copy of the sender, and the local one ends with SetUp. It therefore does
    // not keep the storage thread alive in TearDown.
    auto [tx, rx] = make_queue<StorageRequest>(kUnbounded);
    handle.emplace(tx, config.second);
    worker.emplace([this, rx = std::move(rx)]() mutable {
      storage::StorageContext ctx{dir.path(), dir / "tarvo", system, config.first, log.first};
      (void)storage::run_storage_worker(rx, ctx);
    });

    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    globals = WindowGlobals::of(&engine);
    // The tests pump events themselves and never call exec(), so the phase is given as Running
    // outright.
    tasks = new PageTasks(globals, page_storage_on(*runtime, *handle),
                          QString::fromStdString(dir.path().string()),
                          [] { return LoopPhase::Running; });
    tasks->install_save_handlers();
    AppState* app = globals->app_state();
    app->set_screen(AppState::Screen::Main);
    // Set before the page is created, so its form starts on the same values that the file holds.
    app->set_settings(to_ui_settings(stored_settings()));
    app->set_system_settings({false, false, true, UiSystemSettings::LoginStartState::Off});

    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarvo/pages/settings/SettingsPage.qml")));
    page.reset(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(page) << component.errorString().toStdString();
    page->setProperty("active", true);
  }
  // The storage thread ends once every copy of its handle is gone, the handlers' included.
  void TearDown() override {
    // The page goes before the handlers it calls. The join has to be last, since it would wait
    // forever while a handle still exists.
    page.reset();
    delete tasks;
    handle.reset();
    if (worker) worker->join();
  }

  QObject* child(const char* name) const {
    return page->findChild<QObject*>(QString::fromLatin1(name));
  }
  void call(QObject* target, const char* function) const {
    ASSERT_TRUE(target) << function;
    ASSERT_TRUE(QMetaObject::invokeMethod(target, function)) << function;
  }
  // Lets the event loop run until the save has answered.
  StatusMessage outcome() const {
    QElapsedTimer clock;
    clock.start();
    // The time limit keeps a lost answer from hanging the run. After five seconds the status is
    // returned still at Running, and the caller's check of the kind fails.
    while (globals->settings_state()->status().kind == StatusMessage::Kind::Running &&
           clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return globals->settings_state()->status();
  }

  // The storage thread uses dir, system, config and log by reference, so they must live until
  // TearDown has joined it.
  test_support::TempDir dir;
  storage::test::FakeSystem system;
  std::pair<WatchSender<storage::ConfigState>, WatchReceiver<storage::ConfigState>> config =
      make_watch(storage::ConfigState::loaded(stored_settings()));
  std::pair<Sender<LogCommand>, Receiver<LogCommand>> log =
      make_queue<LogCommand>(kLogQueueCapacity);
  std::unique_ptr<Runtime> runtime = std::move(Runtime::build("page-e2e", 1)).value();
  std::optional<storage::StorageHandle> handle;
  std::optional<std::thread> worker;
  QQmlEngine engine;
  WindowGlobals* globals = nullptr;
  PageTasks* tasks = nullptr;
  std::unique_ptr<QQuickItem> page;
};

TEST_F(SettingsPageSaveTest, EditedOptionsLandInConfigBin) {
  call(child("close_to_tray_option"), "toggle");
  call(child("enhanced_security_option"), "toggle");
  ASSERT_TRUE(page->property("save_enabled").toBool());
  call(page.get(), "submit");
  // The storage thread may already be done, but its answer cannot show before the event loop runs,
  // so Running is certain here.
  EXPECT_EQ(globals->settings_state()->status().kind, StatusMessage::Kind::Running);

  const StatusMessage result = outcome();
  EXPECT_EQ(result.text.toStdString(), "已保存：应用配置");
  EXPECT_EQ(result.kind, StatusMessage::Kind::Saved);
  Settings expected = stored_settings();
  expected.close_action = CloseAction::HideToTray;
  expected.dorm_enhanced_security = true;
  // Comparing all bytes also shows that options the user did not touch were written back
  // unchanged.
  EXPECT_EQ(read_file_bytes(storage::config_path(dir.path())), storage::encode_config(expected));
  EXPECT_EQ(*handle->config().borrow().settings(), expected);
  EXPECT_EQ(globals->app_state()->settings(), to_ui_settings(expected));
  EXPECT_FALSE(page->property("settings_changed").toBool());
  // The save connects to the task service but makes no further call there, because login start was
  // not changed.
  EXPECT_EQ(system.tasks.calls, std::vector<std::string>{"connect"}) << "login start untouched";
}

TEST_F(SettingsPageSaveTest, FailedWriteLeavesTheFormOnWhatIsStored) {
  // Puts a directory that is not empty where config.bin belongs, so replacing the file must fail.
  std::filesystem::remove(storage::config_path(dir.path()));
  std::filesystem::create_directories(storage::config_path(dir.path()) / "x");
  call(child("close_to_tray_option"), "toggle");
  call(page.get(), "submit");

  const StatusMessage result = outcome();
  EXPECT_EQ(result.kind, StatusMessage::Kind::Error);
  // rfind with position 0 tests for a prefix. The rest of the text is left open, as it holds the
  // reason for the failure.
  EXPECT_EQ(result.text.toStdString().rfind("保存失败：应用配置：无法替换 config.bin", 0), 0u)
      << result.text.toStdString();
  EXPECT_EQ(globals->app_state()->settings(), to_ui_settings(stored_settings()));
  // The option was switched on before the save, and the form has to fall back to the stored value.
  // Otherwise it would show a setting that is not in the file.
  EXPECT_FALSE(child("close_to_tray_option")->property("checked").toBool());
  EXPECT_FALSE(page->property("settings_changed").toBool());
}

TEST_F(SettingsPageSaveTest, AccountEditorStoresTheAccountAndForgetsThePassword) {
  call(page.get(), "open_account_editor");
  QObject* form = child("account_form");
  ASSERT_TRUE(form);
  form->setProperty("account", QStringLiteral(" 2023001 "));
  form->setProperty("password", QStringLiteral(" pa ss "));
  // The same submit as for the settings: with the account editor open it saves the account
  // instead.
  call(page.get(), "submit");

  const StatusMessage result = outcome();
  EXPECT_EQ(result.text.toStdString(), "账号已更新");
  EXPECT_EQ(result.kind, StatusMessage::Kind::Saved);
  // Read back from the store itself, so trimming the account and keeping the spaces of the
  // password are checked at the end of the path.
  auto stored = storage::read_credentials(system.store);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ((*stored)->account, "2023001");
  EXPECT_EQ((*stored)->password.view(), " pa ss ");
  EXPECT_FALSE(page->property("editing_account").toBool());
  // After a successful save neither field may keep its text, so the password does not stay in the
  // form.
  EXPECT_EQ(form->property("account").toString(), QString());
  EXPECT_EQ(form->property("password").toString(), QString());
  // Saving an account must not rewrite the settings file.
  EXPECT_EQ(read_file_bytes(storage::config_path(dir.path())),
            storage::encode_config(stored_settings()));
}

}  // namespace
}  // namespace tarvo::ui
