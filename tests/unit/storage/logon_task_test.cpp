#include "platform/logon_task.h"

#include "app/storage/system_settings.h"
#include "temp_dir.h"
#include "saved_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tarvo::storage {
namespace {

using test::saved_names;

using test::TempDir;

// Points the autostart directory at a temporary folder for one test.
class AutostartTest : public ::testing::Test {
 protected:
  TempDir config;
  std::filesystem::path entry() const { return config / "autostart/io.dessa.tarvo.desktop"; }
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  std::string entry_text() const { return test_support::read_file(entry()); }
  std::uint8_t state(const std::filesystem::path& exe) {
    return read_system_settings(system_access(), exe).login_start;
  }
  SaveReport apply(const std::filesystem::path& exe, std::uint8_t desired) {
    SaveReport report;
    apply_system_settings(system_access(), exe, {kDesiredUnchanged, desired}, report);
    return report;
  }
};

TEST_F(AutostartTest, OnOffAndBack) {
  const std::filesystem::path exe = "/opt/My Apps/tar\"vo$%/tarvo";
  EXPECT_EQ(state(exe), kLoginStartOff);
  EXPECT_EQ(saved_names(apply(exe, kDesiredOn)), (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state(exe), kLoginStartOn);
  const std::string text = entry_text();
  EXPECT_NE(text.find("Exec=\"/opt/My Apps/tar\\\\\"vo\\\\$%%/tarvo\" hidden\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Path=/opt/My Apps/tar\"vo$%\n"), std::string::npos) << text;
  EXPECT_EQ(saved_names(apply(exe, kDesiredOff)), (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state(exe), kLoginStartOff);
  EXPECT_TRUE(std::filesystem::exists(entry()));  // off never deletes
  EXPECT_EQ(saved_names(apply(exe, kDesiredOn)), (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state(exe), kLoginStartOn);
}

TEST_F(AutostartTest, EntriesWrittenByOthers) {
  struct Case {
    const char* name;
    const char* text;
    std::uint8_t state;
  };
  const Case cases[] = {
      {"this program", "[Desktop Entry]\nExec=/opt/tarvo/tarvo hidden\n", kLoginStartOn},
      {"another copy", "[Desktop Entry]\nExec=\"/home/u/tarvo\" hidden\n", kLoginStartOff},
      {"disabled", "[Desktop Entry]\nExec=/opt/tarvo/tarvo\nHidden=true\n", kLoginStartOff},
      {"two Exec lines", "[Desktop Entry]\nExec=/opt/tarvo/tarvo\nExec=/bin/true\n",
       kLoginStartUnreadable},
      {"no Exec", "[Desktop Entry]\nName=x\n", kLoginStartUnreadable},
      {"unclosed quote", "[Desktop Entry]\nExec=\"/opt/tarvo/tarvo\n", kLoginStartUnreadable},
      {"Exec in another group", "[Other]\nExec=/opt/tarvo/tarvo\n", kLoginStartUnreadable},
  };
  std::filesystem::create_directories(entry().parent_path());
  for (const auto& c : cases) {
    std::ofstream(entry(), std::ios::trunc) << c.text;
    EXPECT_EQ(state("/opt/tarvo/tarvo"), c.state) << c.name;
  }
}

TEST_F(AutostartTest, OtherCopyIsReplacedWhenTurnedOn) {
  std::filesystem::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nExec=/home/u/tarvo hidden\n";
  EXPECT_TRUE(apply("/opt/tarvo/tarvo", kDesiredOff).saved.empty());
  EXPECT_EQ(state("/home/u/tarvo"), kLoginStartOn);
  EXPECT_EQ(saved_names(apply("/opt/tarvo/tarvo", kDesiredOn)),
            (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state("/opt/tarvo/tarvo"), kLoginStartOn);
}

TEST_F(AutostartTest, RelativeProgramPathIsRefused) {
  const SaveReport report = apply("tarvo", kDesiredOn);
  EXPECT_EQ(report.failed, std::vector<std::string>{
                               "登录时启动：无法设置登录时启动: 登录启动程序必须使用绝对路径"});
  EXPECT_FALSE(std::filesystem::exists(entry()));
}

TEST_F(AutostartTest, RelativeConfigHomeFallsBackToHome) {
  TempDir home;
  const char* saved_home = std::getenv("HOME");
  const std::string previous = saved_home ? saved_home : "";
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  ::setenv("HOME", home.path().c_str(), 1);
  apply("/opt/tarvo/tarvo", kDesiredOn);
  EXPECT_TRUE(std::filesystem::exists(home / ".config/autostart/io.dessa.tarvo.desktop"));
  if (saved_home) ::setenv("HOME", previous.c_str(), 1);
}

}  // namespace
}  // namespace tarvo::storage
