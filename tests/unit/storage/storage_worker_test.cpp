/*
 * Tests the worker that serves storage requests one by one, the cleanup of update backups, and the
 * complete storage thread. Requests enter a queue through a StorageHandle, the worker handles them
 * against a StorageContext, and the replies come back to the waiting caller; changed settings also
 * go out through the ConfigState watch. The worker ends either on a shutdown message, which
 * carries a PrimaryInstance that it returns, or with an error once all senders are gone. The last
 * tests add a real log thread and read the files that remain.
 */
#include "app/storage/storage_worker.h"

#include "app/storage/settings_file.h"
#include "app/storage/storage_handle.h"
#include "core/runtime.h"
#include "fake_system.h"
#include "logging/log.h"
#include "platform/file.h"
#include "temp_dir.h"
#include "saved_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace tarvo::storage {
namespace {

using test::saved_names;

using test::TempDir;
using namespace std::chrono_literals;

Settings loaded_settings() {
  Settings s;
  s.dorm_device_type = DeviceType::Phone;
  s.check_interval_secs = 60;
  return s;
}

Credentials account(std::string name, std::string_view password) {
  Credentials c;
  c.account = std::move(name);
  c.password.append(password);
  return c;
}

const SystemSettings kLeave{kDesiredUnchanged, kDesiredUnchanged};

// Built once and released from its owner, so it lives until the process ends and its destructor
// does not run during static teardown.
Runtime& runtime() {
  static Runtime* rt = Runtime::build("storage-test", 1).value().release();
  return *rt;
}

// A storage worker on its own thread, served through a StorageHandle.
class WorkerTest : public ::testing::Test {
 protected:
  TempDir dir;
  test::FakeSystem system;
  std::pair<WatchSender<ConfigState>, WatchReceiver<ConfigState>> config =
      make_watch(ConfigState::loaded(loaded_settings()));
  std::pair<Sender<LogCommand>, Receiver<LogCommand>> log =
      make_queue<LogCommand>(kLogQueueCapacity);
  std::optional<StorageHandle> handle;
  // A second way into the worker's queue, for a request that must be queued without waiting for
  // its reply. While it exists, dropping the handle alone does not close the queue.
  std::optional<Sender<StorageRequest>> requests;
  std::optional<std::thread> worker;
  // Written by the worker thread as its last step, so it may be read only after the join.
  std::optional<Result<PrimaryInstance>> result;

  void SetUp() override {
    test::write_file_bytes(config_path(dir.path()), encode_config(loaded_settings()));
    auto [tx, rx] = make_queue<StorageRequest>(kUnbounded);
    handle.emplace(tx, config.second);
    requests.emplace(tx);
    // The receiver moves into the thread, while the context is built there from fixture members.
    // The fixture therefore has to outlive the thread, which the join in TearDown ensures.
    worker.emplace([this, rx = std::move(rx)]() mutable {
      StorageContext ctx{dir.path(), dir / "tarvo", system, config.first, log.first};
      result.emplace(run_storage_worker(rx, ctx));
    });
  }
  // Both senders go before the join: the worker ends once its queue has no sender left, and
  // otherwise the join would not return. Tests that joined earlier have reset worker, since a
  // thread can be joined only once.
  void TearDown() override {
    handle.reset();
    requests.reset();
    if (worker) worker->join();
  }
  // Blocks the test thread until the operation has its reply, so changes made to the fake system
  // between calls do not overlap a request.
  template <class T>
  T call(asio::awaitable<T> op) {
    return runtime().block_on(std::move(op));
  }
};

TEST_F(WorkerTest, SaveSettingsUnchangedWritesNothing) {
  // The same settings in a form the writer never produces: a rewrite would be visible.
  std::vector<std::uint8_t> non_minimal = encode_config(loaded_settings());
  // Index 49 is the first record byte, so 50 is the device type with value 1. Written as 0x81 0x00
  // it still decodes to 1 but takes two bytes.
  non_minimal[50] = 0x81;
  non_minimal.insert(non_minimal.begin() + 51, 0x00);
  test::write_file_bytes(config_path(dir.path()), non_minimal);
  auto reply = call(handle->save_settings(loaded_settings(), kLeave));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->report.saved.empty());
  EXPECT_TRUE(reply->report.failed.empty());
  EXPECT_EQ(test::read_file_bytes(config_path(dir.path())), non_minimal);
}

// The change has to show in three places: the reply, the file and the watched state. Otherwise
// readers of the watch would work with settings that differ from those on disk.
TEST_F(WorkerTest, SaveSettingsChangedReplacesAndPublishes) {
  Settings changed = loaded_settings();
  changed.close_action = CloseAction::HideToTray;
  auto reply = call(handle->save_settings(changed, {kDesiredUnchanged, kDesiredOn}));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(saved_names(reply->report), (std::vector<std::string>{kItemConfig, kItemLoginStart}));
  EXPECT_EQ(reply->settings, changed);
  EXPECT_EQ(reply->system.login_start, kLoginStartOn);
  EXPECT_EQ(test::read_file_bytes(config_path(dir.path())), encode_config(changed));
  EXPECT_EQ(*handle->config().borrow().settings(), changed);
  EXPECT_EQ(test::entries(dir.path()).size(), 1u);
}

TEST_F(WorkerTest, SaveSettingsWriteFailuresAreReportEntries) {
  Settings changed = loaded_settings();
  changed.check_interval_secs = 0;
  // config.bin turned into a folder with something in it: the rename over it fails.
  std::filesystem::remove(config_path(dir.path()));
  // A plain file cannot be renamed over a directory, so the move fails after the temporary file
  // was prepared. The reply itself still succeeds: a caller has to look in report.failed, and the
  // published settings stay the old ones.
  std::filesystem::create_directories(config_path(dir.path()) / "x");
  auto reply = call(handle->save_settings(changed, kLeave));
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ(reply->report.failed.size(), 1u);
  EXPECT_EQ(reply->report.failed[0].rfind(
                "应用配置：无法替换 config.bin: failed to persist temporary file: ", 0),
            0u)
      << reply->report.failed[0];
  EXPECT_TRUE(reply->report.item_failed(kItemConfig));
  EXPECT_TRUE(reply->report.saved.empty());
  EXPECT_EQ(*handle->config().borrow().settings(), loaded_settings());
  EXPECT_EQ(test::entries(dir.path()).size(), 1u);  // the temporary file is gone
  // The program directory itself gone: the file cannot even be prepared.
  TempDir other;
  std::filesystem::remove_all(dir.path());
  auto gone = call(handle->save_settings(changed, kLeave));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->report.failed,
            std::vector<std::string>{
                "应用配置：无法准备新的配置文件: No such file or directory (os error 2)"});
}

// The worker checks the state when it handles a request, so a state published after its start
// still counts. The write counter shows that the refused account did not reach the store.
TEST_F(WorkerTest, RequestsNeedALoadedConfiguration) {
  config.first.send(ConfigState::not_configured());
  auto not_configured = call(handle->save_settings(loaded_settings(), kLeave));
  ASSERT_FALSE(not_configured);
  EXPECT_EQ(not_configured.error(), "请先完成首次设置");
  config.first.send(ConfigState::invalid(
      {ConfigLoadError::Kind::Invalid, AppError::message("配置文件包含多余数据")}));
  auto invalid = call(handle->save_account(account("a", "b")));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "无法打开 config.bin：配置文件包含多余数据");
  EXPECT_EQ(system.store.writes, 0);
}

// Whitespace counts as blank for the account name but not for the password: a single space is
// accepted and has to be stored untrimmed.
TEST_F(WorkerTest, SaveAccount) {
  auto blank = call(handle->save_account(account(" \t", "pw")));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "无法写入系统凭据库: 校园网账号和密码不能为空");
  auto saved = call(handle->save_account(account("2021001", " ")));
  ASSERT_TRUE(saved) << saved.error();
  auto stored = read_credentials(system.store);
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->password.view(), " ");
}

TEST_F(WorkerTest, ShutdownDrainsThenRefuses) {
  auto [tx, rx] = make_oneshot<StorageReply<void>>();
  // Sent straight to the queue so that it stands in line before the shutdown message. The worker
  // must still answer it before it stops.
  ASSERT_EQ(
      requests->try_send({StorageRequest::SaveAccount{account("2021001", "pw"), std::move(tx)}}),
      SendStatus::Sent);
  // requests still holds a sender here, so the worker ends because of this message and not because
  // the queue closed.
  handle->shutdown(PrimaryInstance{});
  auto queued = rx.get_blocking();
  ASSERT_TRUE(queued);
  EXPECT_TRUE(*queued);
  worker->join();
  worker.reset();
  ASSERT_TRUE(result && result->ok());
  auto late = call(handle->read_system_settings());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "存储线程已停止");
}

// With both senders gone the worker ends without having received a PrimaryInstance, so it has none
// to return and reports an error instead.
TEST_F(WorkerTest, EndWithoutShutdownIsAnError) {
  handle.reset();
  requests.reset();
  worker->join();
  worker.reset();
  ASSERT_TRUE(result && !result->ok());
  EXPECT_EQ(result->error().full_form(), "存储线程退出时缺少实例锁");
}

// The last extension is replaced: a.b.c becomes a.b.tarvo-backup. A name without an extension just
// gains one.
TEST(UpdateBackup, Path) {
  EXPECT_EQ(update_backup_path("/opt/t/tarvo.exe"), "/opt/t/tarvo.tarvo-backup");
  EXPECT_EQ(update_backup_path("/opt/t/tarvo"), "/opt/t/tarvo.tarvo-backup");
  EXPECT_EQ(update_backup_path("/opt/t/a.b.c"), "/opt/t/a.b.tarvo-backup");
}

TEST(UpdateBackup, RetriesABusyFileThenGivesUp) {
  // The waits between tries are real, 100 ms or more each: the limits leave a busy machine room,
  // and a file busy for good gives a range of tries, never a fixed count.
  struct Case {
    const char* name;
    int busy_calls;
    int os_error;  // of the failing calls
    std::chrono::milliseconds retry_for;
    int min_calls;
    int max_calls;
  };
  // After three busy calls the fourth succeeds, hence exactly 4. EIO does not count as busy, so
  // there is one call. With waits of at least 100 ms and a limit of 1 s, tries can start at 0, 100
  // and so on up to 1000 ms, which gives at most 11.
  const Case cases[] = {
      {"removed at once", 0, 0, 10s, 1, 1},
      {"busy for a while", 3, EACCES, 10s, 4, 4},
      {"other error: no retry", 1, EIO, 10s, 1, 1},
      {"busy beyond the deadline", 1000, EACCES, 1s, 2, 11},
  };
  for (const auto& c : cases) {
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    remove_update_backup(
        "/opt/t/tarvo",
        [&](const std::filesystem::path& p) -> Status {
          EXPECT_EQ(p, "/opt/t/tarvo.tarvo-backup");
          return ++calls <= c.busy_calls ? Status(AppError::os(c.os_error)) : Status();
        },
        c.retry_for);
    EXPECT_GE(calls, c.min_calls) << c.name;
    EXPECT_LE(calls, c.max_calls) << c.name;
    // A busy file is let go only once its time is up.
    if (calls <= c.busy_calls && c.os_error == EACCES) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, c.retry_for) << c.name;
    }
  }
}

TEST(UpdateBackup, WarnsOnlyWhileABackupIsThere) {
  // A read-only directory refuses to delete a backup that is not there as well.
  for (const bool present : {false, true}) {
    TempDir dir;
    const std::filesystem::path exe = dir / "tarvo";
    if (present) test::write_file_bytes(update_backup_path(exe), {1});
    testing::internal::CaptureStdout();
    // The remover fails the same way in both rounds, so the warning can depend only on whether the
    // backup exists.
    remove_update_backup(
        exe, [](const std::filesystem::path&) -> Status { return AppError::os(EROFS); });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("无法清理更新备份") != std::string::npos, present) << printed;
  }
}

TEST(UpdateBackup, NeverDeletesTheRunningProgram) {
  TempDir dir;
  // Replacing the extension of this name gives the same name back, so the backup path is the
  // program itself and must be skipped. The second half uses an ordinary name to show that the
  // same call does delete a real backup.
  const std::filesystem::path exe = dir / "tarvo.tarvo-backup";
  test::write_file_bytes(exe, {1});
  remove_update_backup(exe, platform::remove_file);
  EXPECT_TRUE(std::filesystem::exists(exe));
  const std::filesystem::path other = dir / "tarvo";
  test::write_file_bytes(update_backup_path(other), {1});
  remove_update_backup(other, platform::remove_file);
  EXPECT_FALSE(std::filesystem::exists(update_backup_path(other)));
}

}  // namespace
}  // namespace tarvo::storage

namespace tarvo::storage {
namespace {

// The whole thread with a real log thread: requests, the end, and what reached log.bin.
TEST(StorageThread, EndsTheLogThreadAndLeavesNoPasswordInTheLog) {
  TempDir dir;
  test::FakeSystem system;
  const std::string password = "Unique-Pa55word-7391";
  test::write_file_bytes(config_path(dir.path()), encode_config(loaded_settings()));
  test::write_file_bytes(dir / "tarvo.tarvo-backup", {1});

  auto [log_tx, log_rx] = make_queue<LogCommand>(kLogQueueCapacity);
  // Nothing here reads view_rx, so the queue is unbounded and the log thread cannot fill it up.
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  // The installed sender is a downgraded one and log_tx is moved into the context below, so the
  // test keeps no full sender that could hold the log queue open.
  ASSERT_TRUE(install_log_sender(log_tx.downgrade()));
  LogThreadHandle log_thread =
      start_log_thread({std::move(log_rx), view_tx, dir.path(), true}).value();

  auto [requests_tx, requests_rx] = make_queue<StorageRequest>(kUnbounded);
  auto [config_tx, config_rx] = make_watch(load_config(dir.path()));
  auto [exit_tx, exit_rx] = make_queue<Result<PrimaryInstance>>(kUnbounded);
  ASSERT_TRUE(start_storage_thread(
      {std::move(requests_rx),
       StorageContext{dir.path(), dir / "tarvo", system, config_tx, std::move(log_tx)},
       std::move(log_thread), exit_tx, platform::remove_file}));
  StorageHandle handle(requests_tx, config_rx);

  ASSERT_TRUE(runtime().block_on(handle.save_account(account("2021001", password))));
  system.store.fail_with = platform::CredentialStoreError{
      platform::CredentialStoreError::Kind::SecretService, 0, "locked"};
  EXPECT_FALSE(runtime().block_on(handle.save_account(account("2021001", password))));
  system.store.fail_with.reset();
  system.ncsi.value.reset();
  // The settings equal the loaded ones, so what is left to do is the NCSI option, which fails.
  // This save must leave no success line; the changed save after it leaves the single one counted
  // below.
  auto partly = runtime().block_on(
      handle.save_settings(loaded_settings(), {kNcsiDisabled, kDesiredUnchanged}));
  ASSERT_TRUE(partly);
  EXPECT_EQ(partly->report.failed.size(), 1u);
  Settings changed = loaded_settings();
  changed.check_on_wake = true;
  ASSERT_TRUE(runtime().block_on(handle.save_settings(changed, kLeave)));
  auto stored = read_credentials(system.store);
  ASSERT_TRUE(stored && stored->has_value());

  handle.shutdown(PrimaryInstance{});
  std::optional<Result<PrimaryInstance>> result;
  // The exit result has to be awaited before log.bin is read, because the log lines must have
  // reached the file by then.
  ASSERT_EQ(exit_rx.recv_blocking_for(5s, result), RecvStatus::Item);
  EXPECT_TRUE(result->ok());
  EXPECT_EQ(runtime().block_on(handle.prepare_setup()).error(), "存储线程已停止");
  EXPECT_FALSE(std::filesystem::exists(dir / "tarvo.tarvo-backup"));

  const std::vector<std::uint8_t> log = test::read_file_bytes(dir / "log.bin");
  const std::string text(log.begin(), log.end());
  // These hits also show that log text can be found in the raw bytes, which gives the password
  // searches below their meaning. The shorter fragment would catch a password that was masked only
  // in part.
  EXPECT_NE(text.find("校园网账号已更新"), std::string::npos);
  EXPECT_NE(text.find("无法写入系统凭据库"), std::string::npos);
  // Only the save without a failed entry logs its success.
  const std::size_t first = text.find("设置已保存");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("设置已保存", first + 1), std::string::npos);
  EXPECT_NE(text.find("Windows 认证弹窗保存失败"), std::string::npos);
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_EQ(text.find("Pa55word"), std::string::npos);
}

// A killed run leaves its temporary files and staging directories; the next start removes
// those, and only those, before it returns.
TEST(StorageThread, StartsByRemovingWhatAKilledRunLeft) {
  TempDir dir;
  test::FakeSystem system;
  test::write_file_bytes(config_path(dir.path()), encode_config(loaded_settings()));
  // Ours carry six characters after a known prefix. The others miss by prefix or by length: Ab12
  // has four characters and notes has five.
  const std::vector<std::string> ours = {".config.bin.Ab12Cd", ".log.bin.Xy34Zw"};
  const std::vector<std::string> theirs = {".tmpAb12Cd", ".config.bin.Ab12", "notes.txt",
                                           ".tarvo-update-notes"};
  for (const auto& name : ours) test::write_file_bytes(dir / name, {1});
  for (const auto& name : theirs) test::write_file_bytes(dir / name, {2});
  std::filesystem::create_directory(dir / ".tarvo-update-Q1w2E3");
  // Puts a file in the staging directory, so removing it has to be recursive.
  test::write_file_bytes(dir / ".tarvo-update-Q1w2E3" / "update", {3});

  auto [log_tx, log_rx] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogThreadHandle log_thread =
      start_log_thread({std::move(log_rx), view_tx, dir.path(), true}).value();
  auto [requests_tx, requests_rx] = make_queue<StorageRequest>(kUnbounded);
  auto [config_tx, config_rx] = make_watch(load_config(dir.path()));
  auto [exit_tx, exit_rx] = make_queue<Result<PrimaryInstance>>(kUnbounded);
  ASSERT_TRUE(start_storage_thread(
      {std::move(requests_rx),
       StorageContext{dir.path(), dir / "tarvo", system, config_tx, std::move(log_tx)},
       std::move(log_thread), exit_tx, platform::remove_file}));
  // Checked before any request or the shutdown is sent, so the cleanup must already be done when
  // start_storage_thread returns.
  EXPECT_FALSE(std::filesystem::exists(dir / ".config.bin.Ab12Cd"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".tarvo-update-Q1w2E3"));

  StorageHandle(requests_tx, config_rx).shutdown(PrimaryInstance{});
  std::optional<Result<PrimaryInstance>> result;
  ASSERT_EQ(exit_rx.recv_blocking_for(5s, result), RecvStatus::Item);
  EXPECT_TRUE(result->ok());
  for (const auto& name : ours) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  // Compares the content as well, so a file that was deleted and made again with other bytes would
  // also fail.
  for (const auto& name : theirs)
    EXPECT_EQ(test::read_file_bytes(dir / name), std::vector<std::uint8_t>{2}) << name;
  EXPECT_TRUE(std::filesystem::exists(dir / "log.bin"));
}

}  // namespace
}  // namespace tarvo::storage
