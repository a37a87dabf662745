// The program on a display under a window manager, with the panel's tray host (trayer) started
// after it, as at a logon: the icon docks when the host comes, a hidden start waits for it, and
// closing hides to the tray once the icon exists. Without a host, the missing tray is logged
// once, also by a run that ends before the wait is over, and closing quits, also while the
// keyring's unlock prompt waits for the person.

#include "late_prompter.h"
#include "logging/log_codec.h"
#include "program_fixture.h"
#include "session_keyring.h"
#include "support/file_contents.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;

// How long a hidden start waits for a tray host before it shows the window.
constexpr auto kHostWait = 10s;
constexpr const char* kTrayRecord = "无法创建系统托盘";

// What `command` printed, each line apart.
std::vector<std::string> lines_of(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return lines;
  std::string text;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The program's main window, mapped or not; Qt makes it only when it is first shown.
std::vector<std::string> main_windows(bool only_visible) {
  return lines_of(std::string("xdotool search ") + (only_visible ? "--onlyvisible " : "") +
                  "--name '^Varsa Net Client$'");
}

bool window_shown() { return !main_windows(true).empty(); }

// The program's icons in the tray host's panel, whose windows Qt names after the program.
int docked_icons() {
  const std::vector<std::string> panels = lines_of("xdotool search --classname '^panel$'");
  int icons = 0;
  for (const std::string& panel : panels) {
    for (const std::string& line : lines_of("xwininfo -tree -id " + panel)) {
      if (line.find(" \"tarvo\": ") != std::string::npos) ++icons;
    }
  }
  return icons;
}

// Each look asks the X server through a tool of its own.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  return test_support::wait_until(ready, limit, 100ms);
}

// Alt+F4 to the focused main window: the window manager asks it to close.
void close_with_keyboard() {
  const std::vector<std::string> windows = main_windows(true);
  ASSERT_FALSE(windows.empty());
  lines_of("xdotool windowactivate --sync " + windows.front() + " key --clearmodifiers alt+F4");
}

class TrayHostLater : public ProgramTest {
 protected:
  TrayHostLater() {
    std::erase(environment_, "QT_QPA_PLATFORM=offscreen");
    environment_.push_back("QT_QPA_PLATFORM=xcb");
    for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
      if (const char* value = std::getenv(name))
        display_.push_back(std::string(name) + "=" + value);
    }
    environment_.insert(environment_.end(), display_.begin(), display_.end());
    Settings settings;
    settings.close_action = CloseAction::HideToTray;
    write_config(settings);
  }

  ProgramProcess start_tray_host() {
    return ProgramProcess(TARVO_TRAYER, {}, display_, root_ / "out" / "trayer.txt");
  }

  bool wait_for_icon() {
    return wait_until([] { return docked_icons() > 0; }, 10s);
  }

  int tray_records() const {
    const auto records =
        decode_log_file(test_support::read_file_bytes(app_dir_ / "log.bin")).records;
    return static_cast<int>(std::count_if(records.begin(), records.end(), [](const LogRecord& r) {
      return r.message.str() == kTrayRecord;
    }));
  }

  std::vector<std::string> display_;
};

TEST_F(TrayHostLater, AHiddenStartWaitsForTheHostAndIsNeverShown) {
  ProgramProcess program = start({"hidden"});
  ASSERT_TRUE(wait_for_instance_socket(20s));
  std::this_thread::sleep_for(2s);
  ProgramProcess host = start_tray_host();
  ASSERT_TRUE(wait_for_icon()) << program.error_output();
  // Past the wait as well: the docked icon ended it.
  std::this_thread::sleep_for(kHostWait);
  EXPECT_TRUE(main_windows(false).empty()) << "the window was shown";
  EXPECT_EQ(docked_icons(), 1);
  EXPECT_EQ(tray_records(), 0);
  EXPECT_TRUE(program.running());
}

TEST_F(TrayHostLater, APlainStartGetsTheIconAndThenClosingHidesToIt) {
  ProgramProcess program = start({});
  ASSERT_TRUE(wait_until(window_shown, 20s)) << program.error_output();
  std::this_thread::sleep_for(2s);
  ProgramProcess host = start_tray_host();
  ASSERT_TRUE(wait_for_icon()) << program.error_output();
  close_with_keyboard();
  EXPECT_TRUE(wait_until([] { return !window_shown(); }, 5s));
  EXPECT_FALSE(program.wait_for(1s)) << "closing ended the program";
  EXPECT_EQ(tray_records(), 0);
}

TEST_F(TrayHostLater, WithoutAHostAHiddenStartIsShownAfterTheWaitAndClosingQuits) {
  ProgramProcess program = start({"hidden"});
  ASSERT_TRUE(wait_for_instance_socket(20s));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until(window_shown, kHostWait + 10s)) << program.error_output();
  EXPECT_GE(std::chrono::steady_clock::now() - started, kHostWait - 1s);
  EXPECT_TRUE(wait_until([this] { return tray_records() > 0; }, 5s));
  EXPECT_EQ(tray_records(), 1);
  close_with_keyboard();
  EXPECT_EQ(program.wait_for(10s), 0) << program.error_output();
}

TEST_F(TrayHostLater, WithoutAHostARunClosedInsideTheWaitLogsTheMissingTrayOnce) {
  const auto started = std::chrono::steady_clock::now();
  ProgramProcess program = start({});
  ASSERT_TRUE(wait_until(window_shown, 20s)) << program.error_output();
  std::this_thread::sleep_for(1s);
  ASSERT_LT(std::chrono::steady_clock::now() - started, kHostWait - 2s)
      << "the window came too late to be closed inside the wait";
  close_with_keyboard();
  EXPECT_EQ(program.wait_for(10s), 0) << program.error_output();
  EXPECT_EQ(tray_records(), 1);
}

// A logon with the keyring loaded locked, its prompts shown through a prompter of the test's.
class TrayHostLaterKeyringLocked : public TrayHostLater {
 protected:
  void SetUp() override { ASSERT_EQ(keyring_.restart_locked(prompter_.bus_name()), ""); }
  // The next test stores its account into an open keyring.
  void TearDown() override { EXPECT_EQ(keyring_.unlock(kKeyringPassword), ""); }

  test::SessionKeyring keyring_;
  test::LatePrompter prompter_;
};

// A person who quits instead of answering the unlock prompt: the program ends at once, and its
// prompt with it.
TEST_F(TrayHostLaterKeyringLocked, WithoutAHostClosingAtTheUnlockPromptQuitsAndDismissesIt) {
  // Not answered while the test runs: a program that waits for it is killed at the end.
  prompter_.type_password(kKeyringPassword, 20s);
  campus_.dorm_gateway_accepts();
  ProgramProcess program = start({});
  ASSERT_TRUE(wait_until(window_shown, 20s)) << program.error_output();
  ASSERT_TRUE(wait_until([this] { return prompter_.prompting(); }, 10s));
  close_with_keyboard();
  EXPECT_EQ(program.wait_for(3s), 0) << program.error_output();
  EXPECT_FALSE(prompter_.prompting());
}

TEST_F(TrayHostLater, AHostAfterTheWaitLeavesTheWindowShownAndLaterClosingHides) {
  ProgramProcess program = start({"hidden"});
  ASSERT_TRUE(wait_until(window_shown, kHostWait + 20s)) << program.error_output();
  ProgramProcess host = start_tray_host();
  ASSERT_TRUE(wait_for_icon()) << program.error_output();
  EXPECT_TRUE(window_shown());
  close_with_keyboard();
  EXPECT_TRUE(wait_until([] { return !window_shown(); }, 5s));
  EXPECT_FALSE(program.wait_for(1s)) << "closing ended the program";
  EXPECT_EQ(tray_records(), 1);
}

TEST_F(TrayHostLater, AHostThatEndsAndStartsAgainHoldsOneIcon) {
  ProgramProcess program = start({"hidden"});
  ASSERT_TRUE(wait_for_instance_socket(20s));
  std::this_thread::sleep_for(2s);
  std::optional<ProgramProcess> host(start_tray_host());
  ASSERT_TRUE(wait_for_icon()) << program.error_output();
  host->kill_now();
  host.reset();
  ASSERT_TRUE(wait_until([] { return docked_icons() == 0; }, 5s));
  host.emplace(start_tray_host());
  ASSERT_TRUE(wait_for_icon()) << program.error_output();
  // Time for a second icon to dock, if one were made.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(docked_icons(), 1);
  EXPECT_TRUE(main_windows(false).empty());
  EXPECT_EQ(tray_records(), 0);
}

}  // namespace
}  // namespace tarvo::blackbox
