/*
 * Checks the rules of UpdateController directly, without background work: which states let a check
 * or a download begin, what each transition keeps or clears, and how a staged update is handed
 * over. Most tests reach a chosen state through bring_to, make a call and compare the status with
 * what it was. Starting a check clears error and release, starting a download clears only the
 * error, and progress or error reports leave the release in place.
 */
#include "update/update_status.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvo::update {
namespace {

using Kind = UpdateStatusKind;

const AvailableUpdate kRelease{"v0.0.9", "https://h/f", "https://h/s"};

// A controller brought into `kind` with an error text and (where given) a release.
void bring_to(UpdateController& c, Kind kind, bool with_release) {
  // A failing ASSERT returns from this helper only; the calling test carries on. The controller
  // must be in a state that accepts a check, as a new one is.
  ASSERT_TRUE(c.begin_check());
  c.finish_check(with_release ? std::optional(kRelease) : std::nullopt);
  // Goes last because it sets any kind without dropping the release stored by finish_check. The
  // text "earlier" lets tests see whether a later call clears or keeps an error.
  c.publish_error(kind, AppError::message("earlier"));
}

TEST(UpdateController, StartsIdleWithNothingStaged) {
  UpdateController c;
  EXPECT_EQ(c.status(), UpdateStatus{});
  EXPECT_FALSE(c.take_downloaded_update());
}

TEST(UpdateController, ACheckStartsOnlyFromIdleUpToDateOrAvailable) {
  // Casting each number relies on the kinds being consecutive from 0 with ReadyToRestart as the
  // last; a kind added after it would not be covered.
  for (int k = 0; k <= static_cast<int>(Kind::ReadyToRestart); ++k) {
    const auto kind = static_cast<Kind>(k);
    UpdateController c;
    bring_to(c, kind, true);
    const UpdateStatus before = c.status();
    // Subscribing after bring_to leaves begin_check as the only change this subscriber could
    // notice.
    auto seen = c.subscribe();
    const bool accepted = c.begin_check();
    const bool allowed = kind == Kind::Idle || kind == Kind::UpToDate || kind == Kind::Available;
    EXPECT_EQ(accepted, allowed) << k;
    if (allowed) {
      EXPECT_EQ(c.status().kind, Kind::Checking);
      EXPECT_EQ(c.status().error_message, "");
      EXPECT_EQ(c.status().release, std::nullopt);
      EXPECT_TRUE(seen.has_changed());
    } else {
      EXPECT_EQ(c.status(), before) << k;
      // A refused check must not wake subscribers, even with an unchanged status.
      EXPECT_FALSE(seen.has_changed()) << k;
    }
  }
}

TEST(UpdateController, ADownloadStartsOnlyFromAvailableWithARelease) {
  for (int k = 0; k <= static_cast<int>(Kind::ReadyToRestart); ++k) {
    // Available without a release is a reachable state here, and it must refuse the download as
    // there is nothing to fetch.
    for (bool with_release : {false, true}) {
      const auto kind = static_cast<Kind>(k);
      UpdateController c;
      bring_to(c, kind, with_release);
      const UpdateStatus before = c.status();
      const auto copy = c.begin_download();
      if (kind == Kind::Available && with_release) {
        EXPECT_EQ(copy, kRelease);
        EXPECT_EQ(c.status().kind, Kind::DownloadStarting);
        EXPECT_EQ(c.status().error_message, "");
        EXPECT_EQ(c.status().release, kRelease);
      } else {
        EXPECT_EQ(copy, std::nullopt) << k;
        EXPECT_EQ(c.status(), before) << k;
      }
    }
  }
}

TEST(UpdateController, ProgressKeepsTheErrorAndTheRelease) {
  UpdateController c;
  bring_to(c, Kind::Available, true);
  const TransferProgress p{100, 5, 50};
  c.publish_download_progress(p);
  EXPECT_EQ(c.status().kind, Kind::Downloading);
  EXPECT_EQ(c.status().progress, p);
  EXPECT_EQ(c.status().error_message, "earlier");
  EXPECT_EQ(c.status().release, kRelease);
}

TEST(UpdateController, AnErrorIsJoinedLoggedAndKeepsTheRelease) {
  UpdateController c;
  bring_to(c, Kind::Available, true);
  (void)test_support::take_log_records();
  c.publish_error(Kind::Available, AppError::message("传输提前结束").context("无法下载更新文件"));
  EXPECT_EQ(c.status().error_message, "无法下载更新文件: 传输提前结束");
  EXPECT_EQ(c.status().kind, Kind::Available);
  EXPECT_EQ(c.status().release, kRelease);
  // bring_to logs an error of its own, which was drained before the second publish_error, so
  // exactly one record is expected.
  const auto logs = test_support::take_log_records();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, LogLevel::Error);
  // The log splits the error: the outermost context becomes the message and the cause goes into
  // the detail, while the status text joins both with a colon.
  EXPECT_EQ(logs[0].message.str(), "无法下载更新文件");
  EXPECT_NE(logs[0].detail.str().find("传输提前结束"), std::string::npos);
  EXPECT_EQ(logs[0].source_file.str(), "src\\app\\updates");
  EXPECT_EQ(logs[0].source_line, 142);
}

TEST(UpdateController, AFailedCheckEndsIdleWithoutARelease) {
  UpdateController c;
  ASSERT_TRUE(c.begin_check());
  c.publish_error(Kind::Idle, AppError::message("无法获取最新发行信息"));
  EXPECT_EQ(c.status().kind, Kind::Idle);
  EXPECT_EQ(c.status().release, std::nullopt);
  EXPECT_EQ(c.status().error_message, "无法获取最新发行信息");
  // Ending in Idle is what makes a retry possible, since a check is accepted from there.
  ASSERT_TRUE(c.begin_check());
  EXPECT_EQ(c.status().error_message, "");
}

TEST(UpdateController, TheStagedSlotHoldsOneUpdate) {
  test_support::TempDir dir;
  // Makes a real directory with an update file in it, so that a StagedUpdate being destroyed shows
  // up on disk.
  auto staged = [&](const char* name) {
    std::filesystem::create_directory(dir / name);
    std::ofstream(dir / name / "update") << "x";
    return StagedUpdate(dir / "tarvo", {dir / name, {}});
  };
  UpdateController c;
  c.store_staged_update(staged(".tarvo-update-aaaaaa"));
  // Storing a second update destroys the first, and its directory goes with it.
  c.store_staged_update(staged(".tarvo-update-bbbbbb"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".tarvo-update-aaaaaa"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".tarvo-update-bbbbbb"));
  auto taken = c.take_downloaded_update();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->update_file(), dir / ".tarvo-update-bbbbbb" / "update");
  EXPECT_FALSE(c.take_downloaded_update());
  // Taking the update moved its ownership here, so the directory lasts until this reset.
  taken.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / ".tarvo-update-bbbbbb"));
}

}  // namespace
}  // namespace tarvo::update
