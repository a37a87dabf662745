/*
 * Checks how summarize_save_report turns a storage report into the text and kind of a status
 * message.
 */
#include "ui/pages/save_summary.h"

#include <gtest/gtest.h>

namespace tarvo::ui {
namespace {

TEST(SaveSummaryTest, LinesAndKindFollowWhatWasAppliedAndWhatFailed) {
  // The kind is Saved while nothing failed, SavedInPart when items were both applied and failed,
  // and Error when there are failures alone. Applied items share one line, each failure gets its
  // own, and an empty report gives the general text.
  const struct {
    storage::SaveReport report;
    QString text;
    StatusMessage::Kind kind;
  } cases[] = {
      {{}, "设置已保存", StatusMessage::Kind::Saved},
      {{{storage::kItemConfig}, {}, {}}, "已保存：应用配置", StatusMessage::Kind::Saved},
      {{{storage::kItemConfig, storage::kItemLoginStart}, {}, {}},
       "已保存：应用配置、登录时启动",
       StatusMessage::Kind::Saved},
      {{{storage::kItemLoginStart}, {"Windows 认证弹窗：用户取消了操作"}, {storage::kItemNcsi}},
       "已保存：登录时启动\n保存失败：Windows 认证弹窗：用户取消了操作",
       StatusMessage::Kind::SavedInPart},
      {{{},
        {"登录时启动：拒绝访问", "Windows 认证弹窗：拒绝访问"},
        {storage::kItemLoginStart, storage::kItemNcsi}},
       "保存失败：登录时启动：拒绝访问\n保存失败：Windows 认证弹窗：拒绝访问",
       StatusMessage::Kind::Error},
  };
  for (const auto& c : cases) {
    const StatusMessage summary = summarize_save_report(c.report);
    EXPECT_EQ(summary.text, c.text);
    EXPECT_EQ(summary.kind, c.kind) << summary.text.toStdString();
  }
}

}  // namespace
}  // namespace tarvo::ui
