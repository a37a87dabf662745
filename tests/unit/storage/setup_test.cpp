/*
 * Drives the first-run setup against a temporary data directory and a fake system. prepare_setup
 * looks at the published ConfigState, the directory and the credential store and answers with
 * flags or a refusal. complete_setup stores the account, places config.bin, publishes the new
 * state and applies the system options. Both work through one StorageContext, and hooks in the
 * fake credential store let a file appear in the middle of a run.
 */
#include "app/storage/setup.h"

#include "app/storage/settings_file.h"
#include "fake_system.h"
#include "temp_dir.h"
#include "saved_names.h"

#include <gtest/gtest.h>

namespace tarvo::storage {
namespace {

using test::saved_names;

using test::TempDir;

Settings first_settings() {
  Settings s;
  s.dorm_device_type = DeviceType::Phone;
  s.dorm_auth_mode = DormAuthMode::Seamless;
  s.check_interval_secs = 60;
  s.check_on_network_change = true;
  s.check_on_wake = true;
  return s;
}

Credentials account(std::string name, std::string_view password) {
  Credentials c;
  c.account = std::move(name);
  c.password.append(password);
  return c;
}

const SystemSettings kLeave{kDesiredUnchanged, kDesiredUnchanged};

class SetupTest : public ::testing::Test {
 protected:
  TempDir dir;
  test::FakeSystem system;
  std::pair<WatchSender<ConfigState>, WatchReceiver<ConfigState>> config =
      make_watch(ConfigState::not_configured());
  std::pair<Sender<LogCommand>, Receiver<LogCommand>> log =
      make_queue<LogCommand>(kLogQueueCapacity);
  // Built from the members above, so dir, system, config and log have to stay declared before it.
  StorageContext ctx{dir.path(), dir / "tarvo", system, config.first, log.first};

  // The program lies in the data directory as an allowed entry, so it counts in the directory
  // sizes checked below.
  void SetUp() override { test::write_file_bytes(ctx.exe_path, {0x7F, 'E', 'L', 'F'}); }
  std::filesystem::path config_file() const { return config_path(dir.path()); }
  void publish(ConfigState s) { config.first.send(std::move(s)); }
  // Resets the write counter, so a later check of writes sees just what the setup call did.
  void store_account() {
    ASSERT_TRUE(write_credentials(account("2021001", "pw"), system.store));
    system.store.writes = 0;
  }
  // Takes commands off the queue until it finds the wanted one, so those it passes are gone for
  // later calls.
  bool enable_file_sent() {
    while (auto c = log.second.try_recv())
      if (std::holds_alternative<LogCommand::EnableFile>(c->item)) return true;
    return false;
  }
};

TEST_F(SetupTest, DirectoryEntries) {
  struct Case {
    const char* name;
    const char* extra;  // nothing: only the allowed entries
    bool folder;
    bool foreign;
  };
  // Names are compared with their case. Our temporary names end in a six-character suffix: Ab12Cd
  // is ours, while Ab12C with five is foreign.
  const Case cases[] = {
      {"own files only", nullptr, false, false},
      {"log.bin in capitals", "LOG.BIN", false, true},
      {"sub-folder", "data", true, true},
      {"someone else's temporary file", ".tmpAb12Cd", false, true},
      {"our temporary config.bin", ".config.bin.Ab12Cd", false, false},
      {"our temporary log.bin", ".log.bin.Ab12Cd", false, false},
      {"our update staging folder", ".tarvo-update-Ab12Cd", true, false},
      {"a name almost ours", ".config.bin.Ab12C", false, true},
      {"name that is not UTF-8", "\xff\xfe.bin", false, true},
  };
  for (const auto& c : cases) {
    TempDir d;
    test::write_file_bytes(d / "tarvo", {1});
    test::write_file_bytes(d / "log.bin", {1});
    test::write_file_bytes(d / "icon.svg", {1});
    if (c.extra && c.folder) {
      std::filesystem::create_directory(d / c.extra);
    } else if (c.extra) {
      test::write_file_bytes(d / c.extra, {1});
    }
    EXPECT_EQ(directory_has_foreign_entries(d.path(), d / "tarvo"), c.foreign) << c.name;
  }
  // A directory that cannot be listed counts as holding foreign entries.
  EXPECT_TRUE(directory_has_foreign_entries(dir / "missing", dir / "tarvo"));
}

TEST_F(SetupTest, PrepareRefusesLoadedAndUnreadable) {
  publish(ConfigState::loaded(first_settings()));
  auto loaded = prepare_setup(ctx);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "设置已经完成");
  // A file that cannot be read blocks setup, unlike one that was read and found invalid, which
  // leads to a re-setup in the next test.
  publish(ConfigState::invalid({ConfigLoadError::Kind::Read, AppError::os(EISDIR)}));
  auto unreadable = prepare_setup(ctx);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "无法打开 config.bin：Is a directory (os error 21)");
}

TEST_F(SetupTest, PrepareFlags) {
  store_account();
  test::write_file_bytes(dir / "other.txt", {1});
  auto first = prepare_setup(ctx);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->resetup);
  EXPECT_TRUE(first->directory_not_empty);
  EXPECT_TRUE(first->skip_account_step);
  // A re-setup does not look at the directory.
  publish(ConfigState::invalid({ConfigLoadError::Kind::Invalid, AppError::message("x")}));
  // With the store failing, the call still succeeds but the account step is no longer skipped.
  // other.txt is still in place, so the false directory flag comes from the re-setup alone.
  system.store.fail_with = platform::CredentialStoreError{
      platform::CredentialStoreError::Kind::SecretService, 0, "locked"};
  auto again = prepare_setup(ctx);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->resetup);
  EXPECT_FALSE(again->directory_not_empty);
  EXPECT_FALSE(again->skip_account_step);
}

TEST_F(SetupTest, FirstSetupWritesEverythingInOrder) {
  auto done = complete_setup(ctx, first_settings(), account("2021001", "secret"), kLeave);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(test::read_file_bytes(config_file()), encode_config(first_settings()));
  EXPECT_EQ(saved_names(done->report), (std::vector<std::string>{"首次设置已完成"}));
  EXPECT_TRUE(done->report.failed.empty());
  EXPECT_EQ(done->settings, first_settings());
  ASSERT_NE(config.second.borrow().settings(), nullptr);
  EXPECT_EQ(*config.second.borrow().settings(), first_settings());
  EXPECT_TRUE(enable_file_sent());
  auto stored = read_credentials(system.store);
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->account, "2021001");
  EXPECT_EQ(test::entries(dir.path()).size(), 2u);  // the program and config.bin
}

// The state is loaded from the bad file itself, which puts complete_setup on the replacing path.
// With no account given it relies on the stored one, and the write count of 0 shows that this was
// left alone.
TEST_F(SetupTest, ResetupReplacesARejectedFile) {
  store_account();
  test::write_file_bytes(config_file(), {'b', 'a', 'd'});
  publish(load_config(dir.path()));
  auto done = complete_setup(ctx, first_settings(), std::nullopt, kLeave);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(saved_names(done->report), (std::vector<std::string>{"配置已手动恢复"}));
  EXPECT_EQ(test::read_file_bytes(config_file()), encode_config(first_settings()));
  EXPECT_EQ(system.store.writes, 0);
}

TEST_F(SetupTest, ChangesMeanwhileAreNeverOverwritten) {
  const std::vector<std::uint8_t> valid = encode_config(first_settings());
  const std::vector<std::uint8_t> malformed = {'x'};
  struct Case {
    const char* name;
    bool resetup;
    bool with_account;
    bool stored_account;
    // Where the other process writes config.bin: before the request, or inside the
    // credential call.
    bool before;
    std::vector<std::uint8_t> written;
    std::string error;
    int account_writes;
  };
  // In the third case the file appears while the account is being written, so the later create
  // fails with EEXIST (17) and the message has to say that the account is already saved. In the
  // fourth no account is passed, so the hook sits on the credential read; the replacement is
  // refused because the file on disk now loads.
  const std::vector<Case> cases = {
      {"valid file before the account", false, true, false, true, valid,
       "配置文件已变化，请重新打开应用: 设置已经完成", 0},
      {"malformed file before the account", false, true, false, true, malformed,
       "首次设置期间出现了已有配置，请重新打开应用", 0},
      {"valid file after the account write", false, true, false, false, valid,
       "校园网账号已保存，但配置文件写入失败: 无法在数据目录创建 config.bin: failed to persist "
       "temporary file: File exists (os error 17): File exists (os error 17)",
       1},
      {"re-setup, file repaired meanwhile", true, false, true, false, valid,
       "无法替换 config.bin: 已有可读取的配置，请重新打开应用", 0},
  };
  for (const auto& c : cases) {
    TempDir d;
    test::FakeSystem sys;
    auto [config_tx, config_rx] = make_watch(ConfigState::not_configured());
    StorageContext cx{d.path(), d / "tarvo", sys, config_tx, log.first};
    const std::filesystem::path file = config_path(d.path());
    // The state loaded from the bad file is what makes this a re-setup; without it the watch would
    // still say not configured.
    if (c.resetup) {
      test::write_file_bytes(file, malformed);
      config_tx.send(load_config(d.path()));
    }
    if (c.stored_account) {
      ASSERT_TRUE(write_credentials(account("a", "p"), sys.store));
    }
    sys.store.writes = 0;
    auto write_file = [&] { test::write_file_bytes(file, c.written); };
    if (c.before)
      write_file();
    else if (c.with_account)
      sys.store.on_write = write_file;
    else
      sys.store.on_read = write_file;
    auto done =
        complete_setup(cx, first_settings(),
                       c.with_account ? std::optional(account("b", "q")) : std::nullopt, kLeave);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error(), c.error) << c.name;
    EXPECT_EQ(sys.store.writes, c.account_writes) << c.name;
    // The other process's bytes must survive, and a setup that failed may not publish a loaded
    // state.
    EXPECT_EQ(test::read_file_bytes(file), c.written) << c.name;
    EXPECT_EQ(test::entries(d.path()).size(), 1u) << c.name;  // no temporary file left
    EXPECT_EQ(config_rx.borrow().settings(), nullptr) << c.name;
  }
}

TEST_F(SetupTest, StoredAccountGoneMeanwhile) {
  auto done = complete_setup(ctx, first_settings(), std::nullopt, kLeave);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "系统凭据库中的账号已移除，请重新打开首次设置");
  EXPECT_TRUE(test::entries(dir.path()).size() == 1u);
  EXPECT_FALSE(enable_file_sent());
}

// Spaces alone count as an empty account name, even when a password is given.
TEST_F(SetupTest, BlankAccountIsRefusedBeforeAnythingIsPlaced) {
  auto done = complete_setup(ctx, first_settings(), account("  ", "x"), kLeave);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "无法保存校园网账号: 校园网账号和密码不能为空");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(SetupTest, SystemOptionsComeAfterTheFileAndFailOnlyAsEntries) {
  // Clearing the fake's value makes reading this setting fail. The failure becomes a report entry,
  // while the login option is still applied and the setup as a whole succeeds.
  system.ncsi.value.reset();
  auto done = complete_setup(ctx, first_settings(), account("a", "p"), {kNcsiDisabled, kDesiredOn});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(saved_names(done->report),
            (std::vector<std::string>{"首次设置已完成", kItemLoginStart}));
  EXPECT_EQ(done->report.failed,
            std::vector<std::string>{"Windows 认证弹窗：无法读取当前系统设置"});
  EXPECT_EQ(done->system.login_start, kLoginStartOn);
}

}  // namespace
}  // namespace tarvo::storage
