/*
 * Runs the background check and download work against the fixture's server, up to installing and
 * starting the new program. Each test sets what the server offers, starts work on runtime_ and
 * polls controller_ until its status comes to rest. The start functions report refusal by
 * returning false, while failures of the work itself arrive through the status. The suite runs
 * once for each asset listed at the end.
 */
#include "app/update_install.h"
#include "release_fixture.h"
#include "support/log_capture.h"
#include "update/update_tasks.h"

namespace tarvo::update::test {
namespace {

using std::chrono::milliseconds;

class UpdateTasks : public ReleaseFixture {
 protected:
  // Waits for the status to leave the kinds of running work.
  UpdateStatus settled() {
    // Waits at least 1000 × 10 ms, about ten seconds, before giving up. The start functions must
    // have changed the status before they return, or this loop would take the old resting state
    // for the result.
    for (int i = 0; i < 1000; ++i) {
      const UpdateStatus s = controller_->status();
      if (s.kind != UpdateStatusKind::Checking && s.kind != UpdateStatusKind::DownloadStarting &&
          s.kind != UpdateStatusKind::Downloading && s.kind != UpdateStatusKind::Verifying)
        return s;
      std::this_thread::sleep_for(milliseconds(10));
    }
    // Records the failure without leaving the test, so the caller's own assertions still show the
    // last status.
    ADD_FAILURE() << "the update work did not end";
    return controller_->status();
  }
};

TEST_P(UpdateTasks, ANewerSignedReleaseIsFoundDownloadedStagedAndInstalledAtExit) {
  const std::filesystem::path marker = dir_ / "marker";
  // The program is a shell script that writes its argument count to the marker, proving that it
  // really ran. The 200000 # characters form one comment line, which makes the file large without
  // changing what it does.
  const std::string program = "#!/bin/sh\necho \"new version started with $# arguments\" > '" +
                              marker.string() + "'\n" + std::string(200000, '#') + "\n";
  publish(file_of(program));
  (void)test_support::take_log_records();

  ASSERT_TRUE(start_update_check(*runtime_, controller_, service()));
  EXPECT_FALSE(start_update_check(*runtime_, controller_, service()));
  UpdateStatus found = settled();
  ASSERT_EQ(found.kind, UpdateStatusKind::Available) << found.error_message;
  EXPECT_EQ(found.release, release());

  ASSERT_TRUE(start_update_download(*runtime_, controller_, service()));
  // On a successful run this holds however fast the transfer is: neither a second download nor a
  // check is accepted in any state from DownloadStarting to ReadyToRestart.
  EXPECT_FALSE(start_update_download(*runtime_, controller_, service()));
  EXPECT_FALSE(start_update_check(*runtime_, controller_, service()));
  UpdateStatus ready = settled();
  ASSERT_EQ(ready.kind, UpdateStatusKind::ReadyToRestart) << ready.error_message;
  EXPECT_EQ(ready.error_message, "");

  // Neighbouring statuses of the same kind are merged, because the number of progress reports
  // while downloading is not fixed.
  std::vector<UpdateStatusKind> kinds;
  for (const auto& s : statuses())
    if (kinds.empty() || kinds.back() != s.kind) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<UpdateStatusKind>{
                       UpdateStatusKind::Checking, UpdateStatusKind::Available,
                       UpdateStatusKind::DownloadStarting, UpdateStatusKind::Downloading,
                       UpdateStatusKind::Verifying, UpdateStatusKind::ReadyToRestart}));
  bool logged = false;
  for (const auto& record : test_support::take_log_records())
    logged |= record.level == LogLevel::Info &&
              record.message.str() == "版本 v0.0.9 已下载并验签，正在准备重启";
  EXPECT_TRUE(logged);

  std::optional<StagedUpdate> staged = controller_->take_downloaded_update();
  ASSERT_TRUE(staged);
  // The path is copied now because the update is moved into install_update on the next line.
  const std::filesystem::path staging = staged->staging_dir();
  auto installed = install_update(std::move(*staged));
  ASSERT_TRUE(installed) << installed.error().full_form();
  EXPECT_EQ(*installed, UpdateInstall::Started);
  // Started does not mean that the script has finished, so the marker is polled for at least five
  // seconds (500 × 10 ms). An absent marker has to read as empty.
  for (int i = 0; i < 500 && read_file(marker).empty(); ++i)
    std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(read_file(marker), "new version started with 0 arguments\n");
  EXPECT_EQ(read_file(exe_), program);
  EXPECT_EQ(read_file(dir_ / "tarvo.tarvo-backup"), "old version");
  EXPECT_FALSE(std::filesystem::exists(staging));
}

TEST_P(UpdateTasks, AFailedCheckEndsIdleWithItsError) {
  server_.set_feed(R"({"tag_name":"v0.0.9"})");
  ASSERT_TRUE(start_update_check(*runtime_, controller_, service()));
  const UpdateStatus s = settled();
  EXPECT_EQ(s.kind, UpdateStatusKind::Idle);
  EXPECT_EQ(s.release, std::nullopt);
  // rfind with position 0 tests for a prefix, which leaves the rest of the parser's message open.
  EXPECT_EQ(s.error_message.rfind("无法解析发行信息: ", 0), 0u) << s.error_message;
}

TEST_P(UpdateTasks, AFailedDownloadKeepsTheReleaseSoItCanBeTriedAgain) {
  const std::string bytes = release_bytes(2);
  std::string bad = signer_.sign(bytes);
  // One flipped bit spoils the signature while the file stays intact, so the check still finds the
  // release and the failure comes only with the download.
  bad[0] ^= 0x01;
  publish(file_of(bytes), bad);
  ASSERT_TRUE(start_update_check(*runtime_, controller_, service()));
  ASSERT_EQ(settled().kind, UpdateStatusKind::Available);
  ASSERT_TRUE(start_update_download(*runtime_, controller_, service()));
  const UpdateStatus failed = settled();
  EXPECT_EQ(failed.kind, UpdateStatusKind::Available);
  EXPECT_EQ(failed.error_message, "Unspecified");
  EXPECT_EQ(failed.release, release());
  EXPECT_FALSE(controller_->take_downloaded_update());
  EXPECT_TRUE(staging_dirs().empty());
  EXPECT_EQ(read_file(exe_), "old version");

  // Offers the same file with a good signature. No new check is made: the retry works from the
  // release the controller kept.
  publish(file_of(bytes));
  ASSERT_TRUE(start_update_download(*runtime_, controller_, service()));
  EXPECT_EQ(controller_->status().error_message, "");
  EXPECT_EQ(settled().kind, UpdateStatusKind::ReadyToRestart);
  EXPECT_TRUE(controller_->take_downloaded_update());
}

TEST_P(UpdateTasks, AnUpToDateProgramIsToldSo) {
  // The empty asset list is no error here, since this release is not newer than the running
  // program.
  server_.set_feed(R"({"tag_name":"v0.0.8","assets":[]})");
  ASSERT_TRUE(start_update_check(*runtime_, controller_, service()));
  const UpdateStatus s = settled();
  EXPECT_EQ(s.kind, UpdateStatusKind::UpToDate);
  EXPECT_EQ(s.error_message, "");
  EXPECT_FALSE(start_update_download(*runtime_, controller_, service()));
}

INSTANTIATE_TEST_SUITE_P(Assets, UpdateTasks, ::testing::Values(kLinuxAsset, kWindowsAsset));

}  // namespace
}  // namespace tarvo::update::test
