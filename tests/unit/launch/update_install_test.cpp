#include "app/update_install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../ipc/ipc_test_support.h"
#include "support/file_contents.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::read_file;

void write_file(const fs::path& p, const std::string& text, fs::perms perms) {
  std::ofstream(p) << text;
  fs::permissions(p, perms);
}

class UpdateInstallAtExit : public testing::Test {
 protected:
  void SetUp() override {
    test::take_log_records();
    exe_ = dir_.path() / "tarvo";
    write_file(exe_, "old version", fs::perms::owner_all);
    staging_ = dir_.path() / ".tarvo-update-Ab12Cd";
    fs::create_directory(staging_);
  }

  // A new version that records how it was started.
  void stage_program(fs::perms perms = fs::perms::owner_all) {
    write_file(
        staging_ / "update",
        "#!/bin/sh\nif [ -e '" + staging_.string() +
            "' ]; then s=present; else s=gone; fi\necho \"started with $# arguments, staging "
            "$s\" > '" +
            marker().string() + "'\n",
        perms);
  }

  fs::path marker() const { return dir_.path() / "marker"; }
  fs::path backup() const { return dir_.path() / "tarvo.tarvo-backup"; }

  test::RuntimeDirScope dir_;
  fs::path exe_;
  fs::path staging_;
};

TEST_F(UpdateInstallAtExit, PutsTheNewVersionInPlaceAndStartsItWithoutArguments) {
  stage_program();
  auto r = install_update(update::StagedUpdate(exe_, staging_));
  ASSERT_TRUE(r) << r.error().full_form();
  EXPECT_EQ(*r, tarvo::UpdateInstall::Started);
  for (int i = 0; i < 500 && read_file(marker()).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(marker()), "started with 0 arguments, staging gone\n");
  EXPECT_NE(read_file(exe_).find("#!/bin/sh"), std::string::npos);
  EXPECT_EQ(read_file(backup()), "old version");
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(UpdateInstallAtExit, FailedMoveRestoresTheOldVersion) {
  // Nothing staged under the expected name: the move in fails.
  auto r = install_update(update::StagedUpdate(exe_, staging_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().at(0), "无法安装更新");
  EXPECT_EQ(r.error().chain().at(1), "已恢复原版本");
  EXPECT_EQ(r.error().io_kind(), IoKind::NotFound);
  EXPECT_EQ(read_file(exe_), "old version");
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(UpdateInstallAtExit, FailedStartRestoresTheOldVersion) {
  stage_program(fs::perms::owner_read | fs::perms::owner_write);
  auto r = install_update(update::StagedUpdate(exe_, staging_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().at(0), "无法启动更新后的应用");
  EXPECT_EQ(r.error().chain().at(1), "已恢复原版本");
  EXPECT_EQ(read_file(exe_), "old version");
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(fs::exists(staging_));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(UpdateInstallAtExit, FailedBackupTouchesNothingButTheStagedFiles) {
  stage_program();
  fs::remove(exe_);
  auto r = install_update(update::StagedUpdate(exe_, staging_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().at(0), "无法备份当前版本");
  EXPECT_FALSE(fs::exists(exe_));
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(UpdateInstallAtExit, FailedRestoreSaysWhereTheOldVersionIs) {
  auto e = restore_update_backup(exe_, AppError::message("cause"));
  ASSERT_EQ(e.chain().size(), 2u);
  EXPECT_EQ(e.chain()[0].rfind("恢复原版本失败（", 0), 0u);
  const std::string tail = "），原版本位于 " + backup().string();
  EXPECT_EQ(e.chain()[0].substr(e.chain()[0].size() - tail.size()), tail);
  EXPECT_EQ(e.chain()[1], "cause");
}

TEST_F(UpdateInstallAtExit, ProgramRunningUnderItsBackupNameIsLeftAlone) {
  const fs::path exe = dir_.path() / "tarvo.tarvo-backup";
  write_file(exe, "running", fs::perms::owner_all);
  stage_program();
  auto r = install_update(update::StagedUpdate(exe, staging_));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, tarvo::UpdateInstall::Skipped);
  EXPECT_EQ(read_file(exe), "running");
  EXPECT_FALSE(fs::exists(staging_));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(marker()));
  const auto logs = test::take_log_records();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, LogLevel::Error);
  EXPECT_EQ(logs[0].message.str(), "无法安装更新");
}

TEST(StagedUpdateRecord, DroppingItRemovesTheStagingDirectory) {
  test::RuntimeDirScope dir;
  const auto staging = dir.path() / ".tarvo-update-Zz9Yy8";
  fs::create_directory(staging);
  std::ofstream(staging / "update") << "x";
  {
    update::StagedUpdate update(dir.path() / "tarvo", staging);
    update::StagedUpdate moved = std::move(update);
    EXPECT_EQ(moved.update_file(), staging / "update");
    EXPECT_TRUE(fs::exists(staging));
  }
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace tarvo
