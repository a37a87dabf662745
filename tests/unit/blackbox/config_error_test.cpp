// A start on a damaged config.bin, on a display and read as assistive technology reads the
// window: the configuration-error page names the file and what is wrong with it, and the record
// of the failed read reaches log.bin once a setup has made a configuration to log beside.

#include "accessible_tree.h"
#include "logging/log_codec.h"
#include "program_fixture.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kLabel = "label";
constexpr const char* kButton = "push button";

class ConfigErrorStart : public ProgramTest {
 protected:
  ConfigErrorStart() {
    // On the test's display, with Qt's bridge to the accessibility bus switched on.
    std::erase(environment_, "QT_QPA_PLATFORM=offscreen");
    environment_.push_back("QT_QPA_PLATFORM=xcb");
    environment_.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
      if (const char* value = std::getenv(name))
        environment_.push_back(std::string(name) + "=" + value);
    }
  }

  std::string config_file() const { return (app_dir_ / "config.bin").string(); }

  // The labels on screen, in the order the window holds them.
  std::vector<std::string> shown_labels() const {
    std::vector<std::string> out;
    for (const AccessibleNode& n : desktop_.nodes()) {
      if (n.showing && n.role == kLabel) out.push_back(n.name);
    }
    return out;
  }

  // The records of log.bin that report the failed read, once there are any within `limit`.
  std::vector<LogRecord> config_read_records(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      const std::vector<std::uint8_t> bytes = test_support::read_file_bytes(app_dir_ / "log.bin");
      std::vector<LogRecord> found;
      for (const LogRecord& r : decode_log_file(bytes).records) {
        if (r.message.str() == "无法读取配置文件") found.push_back(r);
      }
      if (!found.empty() || std::chrono::steady_clock::now() >= deadline) return found;
      std::this_thread::sleep_for(200ms);
    }
  }

  AccessibilityBus desktop_;
};

// Whether `texts` holds `run`, one after the other.
bool shows_in_order(const std::vector<std::string>& texts, const std::vector<std::string>& run) {
  return std::search(texts.begin(), texts.end(), run.begin(), run.end()) != texts.end();
}

TEST_F(ConfigErrorStart, ARejectedFileIsNamedAndItsReadIsLoggedOnceTheSetupIsDone) {
  write_config();
  std::ofstream(app_dir_ / "config.bin", std::ios::binary | std::ios::app) << 'x';
  ProgramProcess program = start({});

  ASSERT_TRUE(desktop_.wait_for(kLabel, "配置文件无效", 30s)) << program.error_output();
  const std::vector<std::string> labels = shown_labels();
  EXPECT_TRUE(shows_in_order(labels, {"配置文件无效", config_file(), "配置文件包含多余数据"}))
      << ::testing::PrintToString(labels);
  // Until a configuration exists the records wait in memory.
  EXPECT_FALSE(fs::exists(app_dir_ / "log.bin"));

  const auto reset = desktop_.wait_for(kButton, "重新设置", 10s);
  ASSERT_TRUE(reset);
  ASSERT_TRUE(desktop_.press(*reset));
  // The wizard, walked with its primary button: the account is already stored, so its step is
  // left out and the choices keep what the system reports.
  const std::set<std::string> forward = {"确认目录", "仍然继续", "下一步", "保存设置"};
  bool saved = false;
  for (int press = 0; press < 12 && !saved; ++press) {
    std::optional<AccessibleNode> primary;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!primary && std::chrono::steady_clock::now() < deadline) {
      for (const AccessibleNode& n : desktop_.nodes()) {
        if (n.showing && n.enabled && n.role == kButton && forward.contains(n.name)) primary = n;
      }
      if (!primary) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(primary) << "no enabled wizard button; labels: "
                         << ::testing::PrintToString(shown_labels());
    saved = primary->name == "保存设置";
    ASSERT_TRUE(desktop_.press(*primary)) << primary->name;
  }
  ASSERT_TRUE(saved);

  const std::vector<LogRecord> records = config_read_records(20s);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_EQ(records[0].detail.str(), "Invalid(\n    配置文件包含多余数据,\n)");
  EXPECT_EQ(records[0].source_file.str(), "src\\app\\mod");
  EXPECT_EQ(records[0].source_line, 128);
  EXPECT_TRUE(program.running());
}

TEST_F(ConfigErrorStart, AnUnreadableFileIsNamedWithTheSystemsErrorAndOffersNoReset) {
  fs::create_directory(app_dir_ / "config.bin");
  ProgramProcess program = start({});

  ASSERT_TRUE(desktop_.wait_for(kLabel, "无法读取配置文件", 30s)) << program.error_output();
  const std::vector<std::string> labels = shown_labels();
  EXPECT_TRUE(
      shows_in_order(labels, {"无法读取配置文件", config_file(), "Is a directory (os error 21)",
                              "请检查文件路径和访问权限，再重新打开应用。"}))
      << ::testing::PrintToString(labels);
  for (const AccessibleNode& n : desktop_.nodes()) {
    EXPECT_FALSE(n.showing && n.role == kButton && n.name == "重新设置");
  }
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace tarvo::blackbox
