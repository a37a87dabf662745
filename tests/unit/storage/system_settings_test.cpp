/*
 * Runs the reading and applying of two settings, start at login and the NCSI probe policy, against
 * a fake system that records what it is asked to do. Rows of the apply tables arrange the fake,
 * request a state, then compare the calls made, the names saved, the failures reported and the
 * state read back. They hold the rule that a setting which already matches, or can't be read,
 * causes no write. The last test goes through the real system access instead of the fake.
 */
#include "app/storage/system_settings.h"

#include "fake_system.h"
#include "platform/ncsi_policy.h"
#include "saved_names.h"

#include <gtest/gtest.h>

namespace tarvo::storage {
namespace {

using test::saved_names;

using test::FakeSystem;

// At namespace scope so that the captureless lambdas in the tables can name it.
const std::filesystem::path kExe = "/opt/tarvo/tarvo";
// Compared as whole strings, so switch order and quoting matter. /f keeps reg.exe from prompting,
// and /reg:64 picks the 64-bit registry view whatever the caller's own width.
constexpr const char* kAdd =
    "ADD \"HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\NetworkConnectivityStatusIndicator\" /v "
    "NoActiveProbe /t REG_DWORD /d 1 /f /reg:64";
// Allowing probes again removes the value instead of writing 0, so absent is the allowed state.
constexpr const char* kDelete =
    "DELETE \"HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\NetworkConnectivityStatusIndicator\" "
    "/v NoActiveProbe /f /reg:64";

TEST(NcsiParameters, FixedTexts) {
  EXPECT_EQ(platform::ncsi_reg_parameters(true), kAdd);
  EXPECT_EQ(platform::ncsi_reg_parameters(false), kDelete);
}

// The fake task holds an enabled flag, a program path and a flag that is false when the task has
// more than the one expected action. On needs all three to fit; a wrong path or a disabled task
// reads as off, while an unexpected shape or a failed lookup reads as unreadable.
TEST(LoginStartRead, States) {
  struct Case {
    const char* name;
    void (*arrange)(FakeSystem&);
    std::uint8_t state;
  };
  const Case cases[] = {
      {"no task", [](FakeSystem&) {}, kLoginStartOff},
      {"this program",
       [](FakeSystem& f) {
         f.tasks.task = {true, kExe, true};
       },
       kLoginStartOn},
      {"disabled",
       [](FakeSystem& f) {
         f.tasks.task = {false, kExe, true};
       },
       kLoginStartOff},
      {"another copy",
       [](FakeSystem& f) {
         f.tasks.task = {true, "/home/u/tarvo", true};
       },
       kLoginStartOff},
      {"letter case differs",
       [](FakeSystem& f) {
         // Differs from kExe by one capital, and that is enough to count as another copy.
         f.tasks.task = {true, "/opt/tarvo/Tarvo", true};
       },
       kLoginStartOff},
      {"two actions",
       [](FakeSystem& f) {
         // Unreadable and not off, so that a later apply leaves such a task alone.
         f.tasks.task = {true, kExe, false};
       },
       kLoginStartUnreadable},
      {"cannot connect", [](FakeSystem& f) { f.tasks.connect_fails = true; },
       kLoginStartUnreadable},
      {"lookup fails", [](FakeSystem& f) { f.tasks.find_fails = true; }, kLoginStartUnreadable},
  };
  for (const auto& c : cases) {
    FakeSystem f;
    c.arrange(f);
    EXPECT_EQ(read_system_settings(f, kExe).login_start, c.state) << c.name;
  }
}

// A successful change shows as connect, the write, then connect again for the state read back.
// That last connect also follows a failed write, so the returned state is what the system holds
// and not what was requested.
TEST(LoginStartApply, Table) {
  struct Case {
    const char* name;
    void (*arrange)(FakeSystem&);
    std::uint8_t desired;
    std::vector<std::string> calls;  // after the first read's connect
    std::vector<std::string> saved;
    std::vector<std::string> failed;
    std::uint8_t after;
  };
  const std::string unreadable = "登录时启动：无法读取当前系统设置";
  const std::vector<Case> cases = {
      {"unchanged", [](FakeSystem&) {}, kDesiredUnchanged, {}, {}, {}, kLoginStartOff},
      {"no task, on",
       [](FakeSystem&) {},
       kDesiredOn,
       {"connect", "register F=2", "connect"},
       {kItemLoginStart},
       {},
       kLoginStartOn},
      {"no task, off: no entry", [](FakeSystem&) {}, kDesiredOff, {}, {}, {}, kLoginStartOff},
      {"other copy, on",
       [](FakeSystem& f) {
         // A task for another path is in the way, so the registration carries F=6, where the row
         // without a task has F=2.
         f.tasks.task = {true, "/home/u/tarvo", true};
       },
       kDesiredOn,
       {"connect", "register F=6", "connect"},
       {kItemLoginStart},
       {},
       kLoginStartOn},
      {"other copy, off: untouched",
       [](FakeSystem& f) {
         // Another copy's task already reads as off for this program, so there is nothing to turn
         // off and that task survives.
         f.tasks.task = {true, "/x/tarvo", true};
       },
       kDesiredOff,
       {},
       {},
       {},
       kLoginStartOff},
      {"disabled, on",
       [](FakeSystem& f) {
         // The task already points at this program, so it is enabled in place and not registered
         // again.
         f.tasks.task = {false, kExe, true};
       },
       kDesiredOn,
       {"connect", "enable", "connect"},
       {kItemLoginStart},
       {},
       kLoginStartOn},
      {"on, off",
       [](FakeSystem& f) {
         // Turning off disables the task but doesn't delete it.
         f.tasks.task = {true, kExe, true};
       },
       kDesiredOff,
       {"connect", "disable", "connect"},
       {kItemLoginStart},
       {},
       kLoginStartOff},
      {"two actions, on",
       [](FakeSystem& f) {
         // An unreadable state stops the apply before any write and is reported as a failure, even
         // though the path is this program's.
         f.tasks.task = {true, kExe, false};
       },
       kDesiredOn,
       {},
       {},
       {unreadable},
       kLoginStartUnreadable},
      {"register fails",
       [](FakeSystem& f) { f.tasks.register_fails = true; },
       kDesiredOn,
       {"connect", "register F=2", "connect"},
       {},
       {"登录时启动：无法设置登录时启动: Permission denied (os error 13)"},
       kLoginStartOff},
  };
  for (const auto& c : cases) {
    FakeSystem f;
    c.arrange(f);
    SaveReport report;
    const SystemSettings after =
        apply_system_settings(f, kExe, {kDesiredUnchanged, c.desired}, report);
    // Skips the connect made by the first read. The iterator arithmetic needs at least one
    // recorded call, which that read supplies.
    const std::vector<std::string> calls(f.tasks.calls.begin() + 1, f.tasks.calls.end());
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(saved_names(report), c.saved) << c.name;
    EXPECT_EQ(report.failed, c.failed) << c.name;
    EXPECT_EQ(after.login_start, c.after) << c.name;
  }
}

TEST(NcsiApply, Table) {
  struct Case {
    const char* name;
    void (*arrange)(FakeSystem&);
    std::uint8_t desired;
    std::vector<std::string> runs;
    std::vector<std::string> saved;
    std::vector<std::string> failed;
    std::uint8_t after;
    // The counts fit one read at the start, one just before the run, one check after a run that
    // succeeded, and one for the returned state: 4 in full, 3 when the run fails, 1 when nothing
    // is run.
    int reads;
  };
  const std::string prefix = "Windows 认证弹窗：无法保存 Windows 认证弹窗设置: ";
  // An empty value in the fake means the policy can't be read. With run_changes_value false the
  // command succeeds but the policy stays as it was; that still has to end as a failure, so
  // success of the command alone is not enough.
  const std::vector<Case> cases = {
      {"leave", [](FakeSystem&) {}, kDesiredUnchanged, {}, {}, {}, kNcsiProbing, 1},
      {"absent, disable",
       [](FakeSystem&) {},
       kNcsiDisabled,
       {kAdd},
       {kItemNcsi},
       {},
       kNcsiDisabled,
       4},
      {"set, allow",
       [](FakeSystem& f) { f.ncsi.value = true; },
       kNcsiProbing,
       {kDelete},
       {kItemNcsi},
       {},
       kNcsiProbing,
       4},
      {"already as desired",
       [](FakeSystem& f) { f.ncsi.value = true; },
       kNcsiDisabled,
       {},
       {},
       {},
       kNcsiDisabled,
       1},
      {"cancelled",
       [](FakeSystem& f) { f.ncsi.run_error = "已取消管理员授权"; },
       kNcsiDisabled,
       {kAdd},
       {},
       {prefix + "已取消管理员授权"},
       kNcsiProbing,
       3},
      {"exit code 1",
       [](FakeSystem& f) { f.ncsi.run_error = "注册表操作失败（reg.exe 退出码 1）"; },
       kNcsiDisabled,
       {kAdd},
       {},
       {prefix + "注册表操作失败（reg.exe 退出码 1）"},
       kNcsiProbing,
       3},
      {"not updated",
       [](FakeSystem& f) { f.ncsi.run_changes_value = false; },
       kNcsiDisabled,
       {kAdd},
       {},
       {prefix + "Windows 联网探测策略未更新"},
       kNcsiProbing,
       4},
      {"unreadable",
       [](FakeSystem& f) { f.ncsi.value.reset(); },
       kNcsiDisabled,
       {},
       {},
       {"Windows 认证弹窗：无法读取当前系统设置"},
       kNcsiUnreadable,
       1},
  };
  for (const auto& c : cases) {
    FakeSystem f;
    c.arrange(f);
    SaveReport report;
    // The first desired field is the NCSI policy and the second the login start, which stays
    // unchanged here so that only one setting is under test.
    const SystemSettings after =
        apply_system_settings(f, kExe, {c.desired, kDesiredUnchanged}, report);
    EXPECT_EQ(f.ncsi.calls, c.runs) << c.name;
    EXPECT_EQ(saved_names(report), c.saved) << c.name;
    EXPECT_EQ(report.failed, c.failed) << c.name;
    EXPECT_EQ(after.ncsi_probe_disabled, c.after) << c.name;
    EXPECT_EQ(f.ncsi.reads, c.reads) << c.name;
  }
}

// The policy reaches the desired value between the first read and the one before the run. No
// command is needed then, yet the item counts as saved, unlike the "already as desired" row, where
// the first read matches and nothing is reported.
TEST(NcsiApply, ChangedMeanwhileIsSavedWithoutElevation) {
  FakeSystem f;
  f.ncsi.changed_after_first_read = true;
  SaveReport report;
  const SystemSettings after =
      apply_system_settings(f, kExe, {kNcsiDisabled, kDesiredUnchanged}, report);
  EXPECT_TRUE(f.ncsi.calls.empty());
  EXPECT_EQ(saved_names(report), (std::vector<std::string>{kItemNcsi}));
  EXPECT_EQ(after.ncsi_probe_disabled, kNcsiDisabled);
}

// With both fields unchanged, the state from the first read is returned as it is, without a second
// look at either setting.
TEST(SystemSettings, NothingDesiredReadsOnce) {
  FakeSystem f;
  f.tasks.task = {true, kExe, true};
  SaveReport report;
  const SystemSettings after =
      apply_system_settings(f, kExe, {kDesiredUnchanged, kDesiredUnchanged}, report);
  EXPECT_EQ(after, (SystemSettings{kNcsiProbing, kLoginStartOn}));
  EXPECT_EQ(f.tasks.calls, std::vector<std::string>{"connect"});
  EXPECT_EQ(f.ncsi.reads, 1);
  EXPECT_TRUE(report.saved.empty() && report.failed.empty());
}

// Uses the real system access, so the expected value holds only on a platform without this Windows
// policy.
TEST(SystemSettings, LinuxPolicyIsUnknown) {
  EXPECT_EQ(read_system_settings(system_access(), kExe).ncsi_probe_disabled, kNcsiUnreadable);
}

}  // namespace
}  // namespace tarvo::storage
