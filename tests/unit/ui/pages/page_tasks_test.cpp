/*
 * Plays the user on the page objects of a WindowGlobals and checks what PageTasks sends to storage
 * and what the pages show afterwards. A page call reaches its handler, which checks the screen,
 * the running state and the input before it passes a request on to FakeStorage. The request waits
 * there until the test calls its done callback, mostly from a second thread through answer(), and
 * the event loop then carries the result back to the pages. A status of Running blocks further
 * saves on that page, so tests that loop over cases reset the status between rows.
 */
#include "ui/pages/page_tasks.h"

#include "ui/pages/save_summary.h"
#include "ui/globals/settings_record.h"

#include "support/log_call_site.h"
#include "support/log_capture.h"
#include "ui/globals/app_state.h"
#include "ui/globals/config_error_state.h"
#include "ui/globals/settings_state.h"
#include "ui/globals/setup_state.h"
#include "ui/pages/system_settings_loader.h"
#include "ui/globals/window_globals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvo::ui {
namespace {

using Screen = AppState::Screen;
using Kind = StatusMessage::Kind;
using Login = UiSystemSettings::LoginStartState;

using SaveAnswer = StorageAnswer<storage::SaveOutcome>;

// Compared character for character. The settings page shows this text bare, while the wizard puts
// 保存失败： in front of it on the page but not in the log detail.
constexpr const char* kRangeError = "重连间隔必须在 10 到 3600 秒之间，0 表示关闭";

// The storage side of the window as a list of requests that the test answers.
struct FakeStorage {
  // One recorded save_settings call. It holds the handler's callback, so the page stays in its
  // running state until the test calls done.
  struct Save {
    Settings settings;
    storage::SystemSettings desired;
    StorageDone<storage::SaveOutcome> done;
  };
  struct Setup {
    Settings settings;
    // Empty when the wizard was opened with its account step skipped.
    std::optional<storage::Credentials> account;
    storage::SystemSettings desired;
    StorageDone<storage::SaveOutcome> done;
  };
  struct Account {
    storage::Credentials credentials;
    StorageDone<void> done;
  };

  std::vector<Save> saves;
  std::vector<Setup> setups;
  std::vector<Account> accounts;
  // A prepare request carries no data, so the callback alone is kept.
  std::vector<StorageDone<storage::SetupCheck>> prepares;

  // Counts all four kinds of request, so a test can show that nothing at all was sent rather than
  // that one list is empty.
  std::size_t total() const {
    return saves.size() + setups.size() + accounts.size() + prepares.size();
  }

  // The callbacks capture this, so they stay tied to the address of this object. Tests clear the
  // record by assigning a new FakeStorage in place: the lists become empty and the handlers still
  // write to the same object.
  PageStorage calls() {
    PageStorage c;
    c.prepare_setup = [this](StorageDone<storage::SetupCheck> done) {
      prepares.push_back(std::move(done));
    };
    c.complete_setup = [this](Settings s, std::optional<storage::Credentials> a,
                              storage::SystemSettings d, StorageDone<storage::SaveOutcome> done) {
      setups.push_back({s, std::move(a), d, std::move(done)});
    };
    c.save_settings = [this](Settings s, storage::SystemSettings d,
                             StorageDone<storage::SaveOutcome> done) {
      saves.push_back({s, d, std::move(done)});
    };
    c.save_account = [this](storage::Credentials cr, StorageDone<void> done) {
      accounts.push_back({std::move(cr), std::move(done)});
    };
    return c;
  }
};

// Answers from another thread, as the network runtime does, then lets the event loop run.
template <class T>
void answer(StorageDone<T>& done, StorageAnswer<T> reply) {
  // The join comes before the return, so capturing done and reply by reference holds for the whole
  // life of the thread.
  std::thread([&] { done(std::move(reply)); }).join();
  // The answer from the thread is only queued for the main thread. Without this step the pages
  // would still show the state from before it.
  QCoreApplication::processEvents();
}

// Called as a constructor argument of the fixture's QGuiApplication, so the platform is set before
// Qt reads it. argc is static because QGuiApplication keeps the reference for its whole life.
int& offscreen_argc() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  return argc;
}

// The other fields stay at their defaults, so tests that vary the interval vary nothing else.
UiSettings record(int interval) {
  UiSettings s = UiSettings::defaults();
  s.check_interval_secs = interval;
  return s;
}

storage::SaveOutcome outcome(storage::SaveReport report, Settings settings,
                             storage::SystemSettings system) {
  return {std::move(report), settings, system};
}

class PageTasksTest : public ::testing::Test {
 protected:
  // Drains log records left by earlier tests, so later counts belong to the running test alone.
  // Just the settings page handlers are connected here: the finish handler comes with
  // fill_ui_state and the reset handler with install_reset_config.
  void SetUp() override {
    (void)test_support::take_log_records();
    tasks->install_save_handlers();
  }
  // Runs before the fixture's members are destroyed, so the globals go while the application still
  // exists. A test that has deleted them itself sets the pointer to null, which delete accepts.
  void TearDown() override { delete globals; }

  // With the defaults neither system option is marked as changed, so the request asks for nothing
  // beyond the settings record.
  void save_settings(const UiSettings& s, bool login_changed = false, bool login = false,
                     bool ncsi_disabled = false, bool ncsi_changed = false) {
    globals->settings_state()->save_settings(QVariantMap{{"settings", QVariant::fromValue(s)},
                                                         {"login_start_changed", login_changed},
                                                         {"login_start", login},
                                                         {"ncsi_disabled", ncsi_disabled},
                                                         {"ncsi_changed", ncsi_changed}});
  }
  // Packs the same options as save_settings and adds the account texts. The wizard must have been
  // opened first, because its finish handler is connected at that moment.
  void finish_setup(const UiSettings& s, const QString& account, const QString& password,
                    bool login_changed = false, bool login = false, bool ncsi_disabled = false,
                    bool ncsi_changed = false) {
    QVariantMap options{{"settings", QVariant::fromValue(s)},
                        {"login_start_changed", login_changed},
                        {"login_start", login},
                        {"ncsi_disabled", ncsi_disabled},
                        {"ncsi_changed", ncsi_changed}};
    globals->setup_state()->finish_setup(options, account, password);
  }
  // The flags stand for a repeated setup, a directory that is not empty and a skipped account
  // step. The call also moves the app to the Setup screen, without which a finish is ignored.
  void show_wizard(bool skip_account_step = false) {
    tasks->fill_ui_state({false, false, skip_account_step});
  }

  AppState* app() const { return globals->app_state(); }
  SettingsState* settings_page() const { return globals->settings_state(); }
  SetupState* wizard() const { return globals->setup_state(); }
  ConfigErrorState* config_page() const { return globals->config_error_state(); }

  // Members are initialized in the order they are declared, and the order matters here: argv
  // points into name, qt takes argv, and tasks needs globals and storage to exist.
  char name[16] = "page_tasks_test";
  char* argv[2] = {name, nullptr};
  QGuiApplication qt{offscreen_argc(), argv};
  // PageTasks receives a function that reads this member, not a copy of it, so a test can change
  // the phase after construction.
  LoopPhase loop_phase = LoopPhase::NotStarted;
  FakeStorage storage;
  WindowGlobals* globals = new WindowGlobals(nullptr);
  PageTasks* tasks = new PageTasks(globals, storage.calls(), QStringLiteral("/srv/tarvo"),
                                   [this] { return loop_phase; });
};

// A save goes out when the screen is Main and the status is anything but Running. An earlier
// Saved, SavedInPart or Error does not block the next click.
TEST_F(PageTasksTest, SaveHandlersActOnlyOnTheMainScreenWhileNoSaveRuns) {
  const struct {
    Screen screen;
    Kind kind;
    bool acts;
  } cases[] = {{Screen::Main, Kind::Idle, true},         {Screen::Main, Kind::Saved, true},
               {Screen::Main, Kind::SavedInPart, true},  {Screen::Main, Kind::Error, true},
               {Screen::Main, Kind::Running, false},     {Screen::Setup, Kind::Idle, false},
               {Screen::ConfigError, Kind::Idle, false}, {Screen::BeforeStart, Kind::Idle, false}};
  for (const auto& c : cases) {
    storage = FakeStorage{};
    app()->set_screen(c.screen);
    // The text makes an untouched status recognizable: an ignored click must leave it as it was,
    // while an accepted one replaces it with an empty text and Running.
    const StatusMessage before{QStringLiteral("earlier"), c.kind};
    const StatusMessage running{QString(), Kind::Running};
    settings_page()->set_status(before);
    save_settings(record(60));
    EXPECT_EQ(storage.saves.size(), c.acts ? 1u : 0u)
        << static_cast<int>(c.screen) << " " << static_cast<int>(c.kind);
    EXPECT_EQ(settings_page()->status(), c.acts ? running : before);

    // The settings save above may have left the page at Running, which would block the account
    // save whatever the row says.
    settings_page()->set_status(before);
    settings_page()->save_account(QStringLiteral("2023001"), QStringLiteral("pw"));
    EXPECT_EQ(storage.accounts.size(), c.acts ? 1u : 0u)
        << static_cast<int>(c.screen) << " " << static_cast<int>(c.kind);
    EXPECT_EQ(settings_page()->status(), c.acts ? running : before);
  }
}

// Settings and account saves share one status, so a running settings save holds back both. Clicks
// made in the meantime are dropped, not queued: after the answer there is still one request until
// the user saves again.
TEST_F(PageTasksTest, ASecondClickDuringASaveIsIgnored) {
  app()->set_screen(Screen::Main);
  save_settings(record(60));
  save_settings(record(120));
  settings_page()->save_account(QStringLiteral("a"), QStringLiteral("b"));
  ASSERT_EQ(storage.total(), 1u);

  // An empty report means that nothing had to be applied and nothing failed, which still counts as
  // saved.
  answer(storage.saves[0].done, SaveAnswer(outcome({}, Settings{}, {})));
  EXPECT_EQ(settings_page()->status(), (StatusMessage{QStringLiteral("设置已保存"), Kind::Saved}));
  save_settings(record(120));
  ASSERT_EQ(storage.saves.size(), 2u);
  EXPECT_EQ(storage.saves[1].settings.check_interval_secs, 120);
}

// 0 switches the interval off and is accepted, and otherwise both ends of 10 to 3600 belong to the
// range. So 9 and 3601 are refused on the spot with an error, and 10 and 3600 are sent.
TEST_F(PageTasksTest, IntervalOutsideTheRangeSendsNothing) {
  app()->set_screen(Screen::Main);
  const struct {
    int interval;
    bool sent;
  } cases[] = {{-1, false}, {5, false}, {9, false},  {3601, false},
               {0, true},   {10, true}, {3600, true}};
  for (const auto& c : cases) {
    storage = FakeStorage{};
    // A row that was sent leaves Running behind, so after interval 0 the row with 10 would be
    // ignored without this reset.
    settings_page()->set_status({});
    save_settings(record(c.interval));
    ASSERT_EQ(storage.saves.size(), c.sent ? 1u : 0u) << c.interval;
    if (c.sent) {
      EXPECT_EQ(storage.saves[0].settings.check_interval_secs, c.interval);
      EXPECT_EQ(settings_page()->status().kind, Kind::Running);
    } else {
      EXPECT_EQ(settings_page()->status(), (StatusMessage{kRangeError, Kind::Error}));
    }
  }
}

// An option that was not changed is sent as 2, whatever its flag says. Changed ones are sent as 1
// or 0.
TEST_F(PageTasksTest, SaveSendsTheRecordAndOnlyTheChangedSystemOptions) {
  app()->set_screen(Screen::Main);
  UiSettings s = record(300);
  s.close_to_tray = true;
  s.dorm_enhanced_security = true;
  s.dorm_device_type = UiSettings::DeviceType::NonPhone;
  s.dorm_seamless_auth = false;
  s.check_on_network_change = false;
  s.check_on_wake = true;
  // The rows name the login flags first, but the expected pair holds the NCSI value first. In the
  // second row login is changed to true and NCSI is unchanged, which gives {2, 1}; in the fourth
  // NCSI is changed to disabled and login is unchanged, which gives {1, 2}.
  const struct {
    bool login_changed, login, ncsi_disabled, ncsi_changed;
    storage::SystemSettings desired;
  } cases[] = {
      {false, true, true, false, {2, 2}},
      {true, true, true, false, {2, 1}},
      {true, false, false, true, {0, 0}},
      {false, false, true, true, {1, 2}},
  };
  for (const auto& c : cases) {
    storage = FakeStorage{};
    settings_page()->set_status({});
    save_settings(s, c.login_changed, c.login, c.ncsi_disabled, c.ncsi_changed);
    ASSERT_EQ(storage.saves.size(), 1u);
    EXPECT_EQ(storage.saves[0].desired, c.desired);
  }
  // The record is the same in each row, so looking at the last request is enough. Its values show
  // the mapping from page to storage types: close_to_tray true becomes HideToTray and
  // dorm_seamless_auth false becomes Standard.
  const Settings sent = storage.saves[0].settings;
  EXPECT_EQ(sent.check_interval_secs, 300);
  EXPECT_EQ(sent.close_action, CloseAction::HideToTray);
  EXPECT_TRUE(sent.dorm_enhanced_security);
  EXPECT_EQ(sent.dorm_device_type, DeviceType::NonPhone);
  EXPECT_EQ(sent.dorm_auth_mode, DormAuthMode::Standard);
  EXPECT_FALSE(sent.check_on_network_change);
  EXPECT_TRUE(sent.check_on_wake);
}

TEST_F(PageTasksTest, SaveAnswerSetsSystemOptionsSettingsAndSummary) {
  app()->set_screen(Screen::Main);
  save_settings(record(60));
  // Differs on purpose from the 60 that was sent: the page has to show what storage answered, not
  // what the user typed.
  Settings answered;
  answered.check_interval_secs = 45;
  answered.dorm_device_type = DeviceType::Phone;
  // The lists hold the applied items, the failure texts and the failed items. With both an applied
  // and a failed item the summary becomes SavedInPart.
  storage::SaveReport report{
      {storage::kItemLoginStart}, {"Windows 认证弹窗：用户取消了操作"}, {storage::kItemNcsi}};
  answer(storage.saves[0].done,
         SaveAnswer(outcome(report, answered, {storage::kNcsiDisabled, storage::kLoginStartOn})));

  EXPECT_EQ(app()->system_settings(), (UiSystemSettings{true, true, true, Login::On}));
  EXPECT_EQ(app()->settings().check_interval_secs, 45);
  EXPECT_EQ(app()->settings().dorm_device_type, UiSettings::DeviceType::Phone);
  EXPECT_EQ(settings_page()->status(),
            (StatusMessage{"已保存：登录时启动\n保存失败：Windows 认证弹窗：用户取消了操作",
                           Kind::SavedInPart}));
}

// Whether the answered settings are taken over depends on kItemConfig being among the failed
// items. Failures of other items do not hold them back.
TEST_F(PageTasksTest, SettingsThatMissedTheFileKeepTheStoredOnesShown) {
  app()->set_screen(Screen::Main);
  const UiSettings stored = app()->settings();
  // The answer carries these settings in each row, even where the file failed, so the handler must
  // decide from the report whether 900 may be shown.
  Settings sent;
  sent.check_interval_secs = 900;
  const struct {
    const char* name;
    std::vector<const char*> saved;
    std::vector<const char*> failed;
    bool settings_taken;
  } cases[] = {
      {"file failed alone", {}, {storage::kItemConfig}, false},
      {"file failed, login start applied",
       {storage::kItemLoginStart},
       {storage::kItemConfig},
       false},
      {"only a system option failed", {storage::kItemConfig}, {storage::kItemNcsi}, true},
      {"nothing failed", {storage::kItemConfig}, {}, true},
  };
  for (const auto& c : cases) {
    storage = FakeStorage{};
    // A row that took the settings leaves 900 in the app state, which would hide a wrong result in
    // a later row.
    app()->set_settings(stored);
    settings_page()->set_status({});
    save_settings(to_ui_settings(sent));
    storage::SaveReport report;
    for (const char* item : c.saved) report.push(item);
    for (const char* item : c.failed) report.push(item, AppError::message("磁盘已满"));
    answer(storage.saves[0].done,
           SaveAnswer(outcome(report, sent, {storage::kNcsiProbing, storage::kLoginStartOn})));
    EXPECT_EQ(app()->settings().check_interval_secs,
              c.settings_taken ? 900 : stored.check_interval_secs)
        << c.name;
    // The system options are taken over in all rows, because they describe what was read from the
    // system and do not depend on the file.
    EXPECT_EQ(app()->system_settings().login_start_state, Login::On) << c.name;
    EXPECT_EQ(settings_page()->status(), summarize_save_report(report)) << c.name;
  }
}

// The settings page shows a storage error without a prefix, unlike the wizard. System settings
// stay at their default value because an error answer brings none with it.
TEST_F(PageTasksTest, StorageErrorIsShownAsItCameAndChangesNothingElse) {
  app()->set_screen(Screen::Main);
  const UiSettings before = app()->settings();
  save_settings(record(30));
  answer(storage.saves[0].done, SaveAnswer(std::string("请先完成首次设置")));
  EXPECT_EQ(settings_page()->status(), (StatusMessage{"请先完成首次设置", Kind::Error}));
  EXPECT_EQ(app()->settings(), before);
  EXPECT_EQ(app()->system_settings(), UiSystemSettings{});
}

TEST_F(PageTasksTest, AccountIsTrimmedAndThePasswordKeptAsTyped) {
  app()->set_screen(Screen::Main);
  const UiSettings before = app()->settings();
  // Covers wide and no-break spaces as well as ASCII ones. The password has a space in front and a
  // wide space behind, and both must survive, since they may be part of it.
  settings_page()->save_account(QString::fromUtf8("\u3000 \t2023001\u00a0\n"),
                                QString::fromUtf8(" 密码 pw\u3000"));
  ASSERT_EQ(storage.accounts.size(), 1u);
  EXPECT_EQ(storage.accounts[0].credentials.account, "2023001");
  EXPECT_EQ(storage.accounts[0].credentials.password.view(), " 密码 pw\u3000");

  // A default StorageAnswer<void> stands for success, as there is no value to return.
  answer(storage.accounts[0].done, StorageAnswer<void>());
  EXPECT_EQ(settings_page()->status(), (StatusMessage{"账号已更新", Kind::Saved}));
  EXPECT_EQ(app()->settings(), before);

  // The page does not refuse a blank account itself. The request goes out as the second entry, and
  // the refusal from storage is what the user sees.
  settings_page()->save_account(QStringLiteral(" "), QStringLiteral("pw"));
  answer(storage.accounts[1].done,
         StorageAnswer<void>(std::string("无法写入系统凭据库: 校园网账号和密码不能为空")));
  EXPECT_EQ(settings_page()->status(),
            (StatusMessage{"无法写入系统凭据库: 校园网账号和密码不能为空", Kind::Error}));
}

// Opening the wizard sets its flags, its data directory and the screen, but must leave the
// wizard's status and the app's settings alone.
TEST_F(PageTasksTest, FillUiStateShowsTheWizardAndKeepsItsStatus) {
  wizard()->set_status({QStringLiteral("保存失败：x"), Kind::Error});
  app()->set_settings(record(77));
  tasks->fill_ui_state({true, true, false});
  EXPECT_TRUE(wizard()->resetup());
  EXPECT_TRUE(wizard()->directory_not_empty());
  EXPECT_FALSE(wizard()->skip_account_step());
  EXPECT_EQ(wizard()->data_directory(), QStringLiteral("/srv/tarvo"));
  EXPECT_EQ(app()->screen(), Screen::Setup);
  EXPECT_EQ(wizard()->status(), (StatusMessage{QStringLiteral("保存失败：x"), Kind::Error}));
  EXPECT_EQ(app()->settings(), record(77));

  // A second wizard replaces the first one's finish handler: one click, one request.
  tasks->fill_ui_state({false, false, true});
  EXPECT_FALSE(wizard()->resetup());
  EXPECT_TRUE(wizard()->skip_account_step());
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  // The wizard still shows the Error set at the start, so this also proves that an old error does
  // not block a finish.
  EXPECT_EQ(storage.setups.size(), 1u);
}

TEST_F(PageTasksTest, FinishActsOnlyInTheWizardWhileNoFinishRuns) {
  show_wizard();
  // show_wizard has just moved the app to Setup, so the screen is changed by hand while the finish
  // handler stays connected.
  app()->set_screen(Screen::Main);
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  app()->set_screen(Screen::ConfigError);
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(storage.setups.size(), 0u);
  EXPECT_EQ(wizard()->status(), StatusMessage{});

  app()->set_screen(Screen::Setup);
  finish_setup(record(60), QStringLiteral(" 2023001 "), QStringLiteral(" pw "));
  // Ignored because the first finish is still running, so the request checked below carries the
  // first account and not "again".
  finish_setup(record(60), QStringLiteral("again"), QStringLiteral("again"));
  ASSERT_EQ(storage.setups.size(), 1u);
  EXPECT_EQ(wizard()->status(), (StatusMessage{QString(), Kind::Running}));
  ASSERT_TRUE(storage.setups[0].account.has_value());
  EXPECT_EQ(storage.setups[0].account->account, "2023001");
  EXPECT_EQ(storage.setups[0].account->password.view(), " pw ");
  EXPECT_EQ(storage.setups[0].desired, (storage::SystemSettings{2, 2}));
}

// Each row asks for login start on and NCSI not disabled, both marked as changed. An option is
// sent only if its present state is known; otherwise it goes out as 2. With the login state
// Unavailable and NCSI known that gives {0, 2}, and with login Off and NCSI unknown {2, 1}.
TEST_F(PageTasksTest, FinishAppliesOnlySystemOptionsWhoseStateWasRead) {
  const struct {
    Login login_start_state;
    bool ncsi_known;
    storage::SystemSettings desired;
  } cases[] = {
      {Login::NotRead, false, {2, 2}},     // nothing read yet, or the read failed
      {Login::Unavailable, true, {0, 2}},  // the logon task could not be read
      {Login::Off, false, {2, 1}},
      {Login::AlsoOn, true, {0, 1}},
  };
  for (const auto& c : cases) {
    storage = FakeStorage{};
    // The finish of the previous row was never answered, so the wizard would still be running and
    // ignore this one.
    wizard()->set_status({});
    UiSystemSettings system;
    // True in all rows, so the result depends on the two fields for the single options and not on
    // this one.
    system.loaded = true;
    system.ncsi_known = c.ncsi_known;
    system.login_start_state = c.login_start_state;
    app()->set_system_settings(system);
    show_wizard();
    finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"), true, true, false, true);
    ASSERT_EQ(storage.setups.size(), 1u);
    EXPECT_EQ(storage.setups[0].desired, c.desired)
        << "login-start state " << static_cast<int>(c.login_start_state);
  }
}

// The skip flag wins over what the fields contain: typed texts are not sent, and storage gets an
// empty optional instead of blank credentials.
TEST_F(PageTasksTest, SkippedAccountStepSendsNoCredentials) {
  show_wizard(true);
  finish_setup(record(60), QStringLiteral("typed anyway"), QStringLiteral("pw"));
  ASSERT_EQ(storage.setups.size(), 1u);
  EXPECT_FALSE(storage.setups[0].account.has_value());
}

// The main screen must find its data ready, so system options, a possible failure summary and the
// settings are set before the screen changes. The wizard's status is cleared last. The settings
// page status is touched only if an item failed.
TEST_F(PageTasksTest, FinishedSetupSwitchesToTheMainScreenInOrder) {
  const struct {
    storage::SaveReport report;
    int interval;
    storage::SystemSettings system;
    UiSystemSettings shown;
    std::vector<std::string> changes;
  } cases[] = {
      {{{"首次设置已完成", storage::kItemConfig}, {}, {}},
       900,
       {storage::kNcsiUnreadable, storage::kLoginStartOff},
       {false, false, true, Login::Off},
       {"system_settings", "settings", "screen", "setup_status"}},
      {{{"首次设置已完成", storage::kItemConfig},
        {"登录时启动：无法创建任务"},
        {storage::kItemLoginStart}},
       0,
       {storage::kNcsiProbing, storage::kLoginStartUnreadable},
       {false, true, true, Login::Unavailable},
       {"system_settings", "settings_status", "settings", "screen", "setup_status"}},
  };
  for (const auto& c : cases) {
    storage = FakeStorage{};
    const StatusMessage untouched{QStringLiteral("earlier"), Kind::Saved};
    settings_page()->set_status(untouched);
    show_wizard();
    finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
    ASSERT_EQ(storage.setups.size(), 1u);

    std::vector<std::string> changes;
    // Context object of the connections below. It is declared after changes and so destroyed
    // before it, which cuts the connections that hold a reference to the list, and each row starts
    // with fresh ones.
    QObject watcher;
    auto note = [&](const char* what) { return [&changes, what] { changes.push_back(what); }; };
    // Connected after the finish was sent, so the wizard's change to Running is not recorded and
    // the list holds just what the answer causes.
    QObject::connect(app(), &AppState::system_settingsChanged, &watcher, note("system_settings"));
    QObject::connect(settings_page(), &SettingsState::statusChanged, &watcher,
                     note("settings_status"));
    QObject::connect(app(), &AppState::settingsChanged, &watcher, note("settings"));
    QObject::connect(app(), &AppState::screenChanged, &watcher, note("screen"));
    QObject::connect(wizard(), &SetupState::statusChanged, &watcher, note("setup_status"));

    Settings answered;
    answered.check_interval_secs = c.interval;
    answer(storage.setups[0].done, SaveAnswer(outcome(c.report, answered, c.system)));
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(app()->screen(), Screen::Main);
    EXPECT_EQ(app()->settings().check_interval_secs, c.interval);
    EXPECT_EQ(app()->system_settings(), c.shown);
    EXPECT_EQ(wizard()->status(), StatusMessage{});
    if (c.report.failed.empty()) {
      EXPECT_EQ(settings_page()->status(), untouched);
    } else {
      EXPECT_EQ(
          settings_page()->status(),
          (StatusMessage{"已保存：首次设置已完成、应用配置\n保存失败：登录时启动：无法创建任务",
                         Kind::SavedInPart}));
    }
  }
  // A setup that finished with a failed item is still a finished one: it is reported on the
  // settings page and not logged.
  EXPECT_TRUE(test_support::take_log_records().empty());
}

TEST_F(PageTasksTest, FailedFinishIsLoggedAndKeepsTheWizard) {
  show_wizard();
  // 3601 is one above the range, so the finish fails before any request exists. It is logged like
  // a storage error.
  finish_setup(record(3601), QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_TRUE(storage.setups.empty());
  EXPECT_EQ(wizard()->status(),
            (StatusMessage{QStringLiteral("保存失败：") + kRangeError, Kind::Error}));

  // The error leaves the wizard usable, so the same click with a valid interval goes through.
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  ASSERT_EQ(storage.setups.size(), 1u);
  answer(storage.setups[0].done, SaveAnswer(std::string("存储线程已停止")));
  EXPECT_EQ(wizard()->status(), (StatusMessage{"保存失败：存储线程已停止", Kind::Error}));
  EXPECT_EQ(app()->screen(), Screen::Setup);

  const std::vector<LogRecord> logged = test_support::take_log_records();
  ASSERT_EQ(logged.size(), 2u);
  const std::string details[] = {kRangeError, "存储线程已停止"};
  for (std::size_t i = 0; i < logged.size(); ++i) {
    EXPECT_EQ(logged[i].level, LogLevel::Error);
    EXPECT_EQ(std::string(logged[i].message), "无法保存设置向导中的配置");
    EXPECT_EQ(std::string(logged[i].detail), details[i]);
    // The record names this fixed text as its source and not the path of page_tasks.cpp, while the
    // line number does come from that file.
    EXPECT_EQ(std::string(logged[i].source_file), "src\\ui\\pages\\initialize");
    // Looks up the lines of the log call by its message, so the check keeps working when code
    // above it moves. A call may span several lines, hence a range.
    const test_support::LineRange call =
        test_support::log_call_lines("src/ui/pages/page_tasks.cpp", "无法保存设置向导中的配置");
    EXPECT_GE(logged[i].source_line, call.first);
    EXPECT_LE(logged[i].source_line, call.last);
  }
}

TEST_F(PageTasksTest, ResetOpensTheWizard) {
  // SetUp does not connect the reset handler, so without this line the clicks below would do
  // nothing.
  tasks->install_reset_config();
  app()->set_screen(Screen::ConfigError);
  config_page()->set_reset_error(QStringLiteral("earlier"));
  config_page()->reset_config();
  // Ignored while the first reset waits for its answer. Starting a reset also clears the error
  // left by an earlier one.
  config_page()->reset_config();
  ASSERT_EQ(storage.prepares.size(), 1u);
  EXPECT_TRUE(config_page()->resetting());
  EXPECT_TRUE(config_page()->reset_error().isEmpty());

  answer(storage.prepares[0],
         StorageAnswer<storage::SetupCheck>(storage::SetupCheck{true, false, true}));
  EXPECT_FALSE(config_page()->resetting());
  EXPECT_EQ(app()->screen(), Screen::Setup);
  EXPECT_TRUE(wizard()->resetup());
  EXPECT_TRUE(wizard()->skip_account_step());
  EXPECT_EQ(wizard()->data_directory(), QStringLiteral("/srv/tarvo"));
  // The reset path connects the finish handler too, and the skip flag from the SetupCheck reaches
  // it: the typed account is not sent.
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  ASSERT_EQ(storage.setups.size(), 1u);
  EXPECT_FALSE(storage.setups[0].account.has_value());
}

TEST_F(PageTasksTest, RefusedResetKeepsTheErrorPage) {
  tasks->install_reset_config();
  app()->set_screen(Screen::Main);
  // A reset counts only on the ConfigError screen, so from Main no request goes out.
  config_page()->reset_config();
  EXPECT_TRUE(storage.prepares.empty());

  app()->set_screen(Screen::ConfigError);
  config_page()->reset_config();
  answer(storage.prepares[0], StorageAnswer<storage::SetupCheck>(std::string("无法列出程序目录")));
  EXPECT_FALSE(config_page()->resetting());
  EXPECT_EQ(config_page()->reset_error(), QStringLiteral("无法打开设置向导。无法列出程序目录"));
  EXPECT_EQ(app()->screen(), Screen::ConfigError);
  // A refusal ends the resetting state, so the user can try again. Unlike a failed finish it is
  // not logged.
  config_page()->reset_config();
  EXPECT_EQ(storage.prepares.size(), 2u);
  EXPECT_TRUE(test_support::take_log_records().empty());
}

// The wizard can be finished as soon as it is shown, before the event loop runs.
TEST_F(PageTasksTest, ASetupFinishedBeforeTheLoopRunsIsAnsweredOnceItRuns) {
  show_wizard();
  finish_setup(record(60), QStringLiteral("2023001"), QStringLiteral("pw"));
  ASSERT_EQ(storage.setups.size(), 1u);
  const storage::SystemSettings read{storage::kNcsiUnreadable, storage::kLoginStartOn};
  // Calls done directly instead of through answer(), which would run the event loop at once. The
  // screen must not change until the loop runs.
  std::thread([&] { storage.setups[0].done(SaveAnswer(outcome({}, Settings{}, read))); }).join();
  EXPECT_EQ(app()->screen(), Screen::Setup);
  // The exit has to come from inside the loop, because QCoreApplication::exit() has no effect
  // before exec() has started.
  QTimer::singleShot(0, &qt, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(app()->screen(), Screen::Main);
  EXPECT_EQ(wizard()->status(), StatusMessage{});
  EXPECT_EQ(app()->system_settings(), to_ui_system_settings(read));
  EXPECT_TRUE(test_support::take_log_records().empty());
}

// Once the loop has ended no answer could be delivered, so a handler shows the error at once and
// sends nothing. Otherwise the page would stay at Running for good.
TEST_F(PageTasksTest, AfterTheLoopHasEndedEachHandlerReportsIt) {
  loop_phase = LoopPhase::Ended;
  const QString ended = QStringLiteral("The event loop was already terminated");
  tasks->install_reset_config();
  app()->set_screen(Screen::Main);
  save_settings(record(60));
  EXPECT_EQ(settings_page()->status(), (StatusMessage{ended, Kind::Error}));
  settings_page()->save_account(QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(settings_page()->status(), (StatusMessage{ended, Kind::Error}));

  show_wizard();
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(wizard()->status(), (StatusMessage{QStringLiteral("保存失败：") + ended, Kind::Error}));
  const std::vector<LogRecord> logged = test_support::take_log_records();
  // One record for three failures so far: the wizard logs its error, the two settings page saves
  // do not.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(std::string(logged[0].message), "无法保存设置向导中的配置");
  EXPECT_EQ(std::string(logged[0].detail), ended.toStdString());

  app()->set_screen(Screen::ConfigError);
  config_page()->reset_config();
  EXPECT_FALSE(config_page()->resetting());
  EXPECT_EQ(config_page()->reset_error(), QStringLiteral("无法打开设置向导。") + ended);
  EXPECT_EQ(storage.total(), 0u);
}

TEST_F(PageTasksTest, AnswersAfterTheWindowIsGoneAreDropped) {
  app()->set_screen(Screen::Main);
  save_settings(record(60));
  settings_page()->save_account(QStringLiteral("a"), QStringLiteral("b"));
  show_wizard();
  finish_setup(record(60), QStringLiteral("a"), QStringLiteral("b"));
  // Two and not three: the account save was dropped because the settings save was running. The
  // wizard has a status of its own and is not held back by it.
  ASSERT_EQ(storage.total(), 2u);

  delete globals;
  // Keeps TearDown from deleting the globals a second time.
  globals = nullptr;
  answer(storage.saves[0].done, SaveAnswer(outcome({}, Settings{}, {})));
  // With the window open this error would be logged, so the empty log shows that the answer was
  // dropped as a whole.
  answer(storage.setups[0].done, SaveAnswer(std::string("存储线程已停止")));
  EXPECT_TRUE(test_support::take_log_records().empty());
}

// Here the pages outlive the handlers, the reverse of the test before. Page calls must then end
// without a request, a status change or a log record.
TEST_F(PageTasksTest, CallbacksAfterTheHandlersAreGoneDoNothing) {
  tasks->install_reset_config();
  show_wizard();
  // Becomes null by itself when the object is destroyed, so the assertion shows that the handlers
  // are really gone.
  QPointer<PageTasks> handlers(tasks);
  delete tasks;
  ASSERT_TRUE(handlers.isNull());

  // 3601 would give an error and a log record even without storage, so the unchanged status shows
  // that not even the range check ran.
  finish_setup(record(3601), QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(wizard()->status(), StatusMessage{});
  app()->set_screen(Screen::Main);
  save_settings(record(60));
  EXPECT_EQ(settings_page()->status(), StatusMessage{});
  app()->set_screen(Screen::ConfigError);
  config_page()->reset_config();
  EXPECT_FALSE(config_page()->resetting());
  EXPECT_EQ(storage.total(), 0u);
  EXPECT_TRUE(test_support::take_log_records().empty());
}

TEST_F(PageTasksTest, CallbacksFromAnotherThreadDoNothing) {
  app()->set_screen(Screen::Main);
  // Joined before the checks, so they cannot run ahead of the call. It is dropped and not passed
  // on to the main thread.
  std::thread([this] { save_settings(record(60)); }).join();
  EXPECT_TRUE(storage.saves.empty());
  EXPECT_EQ(settings_page()->status(), StatusMessage{});
}

}  // namespace
}  // namespace tarvo::ui
