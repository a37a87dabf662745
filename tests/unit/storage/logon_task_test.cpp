#include "platform/logon_task.h"

#include "app/storage/system_settings.h"
#include "temp_dir.h"
#include "saved_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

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

  // A stand-in program at `exe` that records how it was started.
  void write_stand_in(const std::filesystem::path& exe) const;
  // The unit systemd's generator makes of the entry, in a folder of its own; it may not exist.
  std::filesystem::path generate_unit() const;
  // The entry as it stands is run by the two loaders a Linux desktop uses: GLib's (`gio launch`)
  // and systemd's autostart generator, whose unit's command line is run as systemd's parser
  // reads it. Each must start `exe` with `hidden`.
  void expect_both_loaders_start(const std::filesystem::path& exe) const;

  TempDir loaders;
  const std::filesystem::path record = loaders / "record";
  const std::filesystem::path log = loaders / "log";
};

TEST_F(AutostartTest, OnOffAndBack) {
  const std::filesystem::path exe = "/opt/My Apps/tar\"vo$%/tarvo";
  EXPECT_EQ(state(exe), kLoginStartOff);
  EXPECT_EQ(saved_names(apply(exe, kDesiredOn)), (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state(exe), kLoginStartOn);
  // The path goes to awk in runs, each after the code of a character the loaders differ on.
  const std::string text = entry_text();
  EXPECT_NE(text.find("\" \"/opt/My Apps/tar\" \"034vo\" \"036\" \"037/tarvo\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Path="), std::string::npos) << text;
  EXPECT_EQ(saved_names(apply(exe, kDesiredOff)), (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state(exe), kLoginStartOff);
  EXPECT_TRUE(std::filesystem::exists(entry()));  // off never deletes
  EXPECT_EQ(saved_names(apply(exe, kDesiredOn)), (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state(exe), kLoginStartOn);
}

extern "C" char** environ;

// Runs a program to its end with extra environment entries, in `dir`, its output (both streams)
// in `output`; the exit code, or -1.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
        const std::filesystem::path& dir, const std::filesystem::path& output) {
  std::vector<std::string> env(extra_env);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> argv_ptrs, env_ptrs;
  for (const auto& a : argv) argv_ptrs.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) env_ptrs.push_back(const_cast<char*>(e.c_str()));
  argv_ptrs.push_back(nullptr);
  env_ptrs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argv_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What the stand-in program recorded once it ran: its name, each argument and its directory,
// a line each; empty when it did not run within the limit.
std::string wait_for_record(const std::filesystem::path& record) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string text = test_support::read_file(record);
  std::filesystem::remove(record);
  return text;
}

// The one command line of a unit as systemd's own parser reads it: `systemd-analyze verify`
// prints it requoted for a shell. Empty when the unit does not verify, or when the line holds an
// escape that a shell's double quotes do not have (systemd prints a control character that way),
// which no shell would read back as systemd does.
std::string verified_command_line(const std::filesystem::path& unit,
                                  const std::filesystem::path& output) {
  const int rc = run({TARVO_SYSTEMD_ANALYZE, "verify", "--man=no", "--generators=no", unit},
                     {"SYSTEMD_LOG_LEVEL=debug"}, "/", output);
  const std::string text = test_support::read_file(output);
  const std::string label = "Command Line: ";
  const std::size_t at = text.find(label);
  if (rc != 0 || at == std::string::npos) {
    std::string about_unit;
    for (std::size_t i = text.find(unit.string()); i != std::string::npos;
         i = text.find(unit.string(), i + 1))
      about_unit += text.substr(i, text.find('\n', i) - i) + "\n";
    ADD_FAILURE() << "systemd-analyze verify: " << rc << "\n" << about_unit;
    return {};
  }
  const std::string line = text.substr(at + label.size(), text.find('\n', at) - at - label.size());
  for (std::size_t i = line.find('\\'); i != std::string::npos; i = line.find('\\', i + 2)) {
    if (std::string_view("\"\\$`").find(line[i + 1]) == std::string_view::npos) {
      ADD_FAILURE() << "not a shell's escape in " << line;
      return {};
    }
  }
  return line;
}

void AutostartTest::write_stand_in(const std::filesystem::path& exe) const {
  std::filesystem::create_directories(exe.parent_path());
  std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" \"$(pwd -P)\" > "
                        "\"$TARVO_STAND_IN_RECORD.part\"\n"
                        "mv \"$TARVO_STAND_IN_RECORD.part\" \"$TARVO_STAND_IN_RECORD\"\n";
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
}

std::filesystem::path AutostartTest::generate_unit() const {
  const std::filesystem::path generated = loaders / "generated";
  std::filesystem::remove_all(generated);
  std::filesystem::create_directories(generated);
  EXPECT_EQ(run({TARVO_XDG_AUTOSTART_GENERATOR, generated, generated, generated},
                {"XDG_CONFIG_DIRS=" + (loaders / "no-config-dirs").string()}, "/", log),
            0);
  return generated / "app-io.dessa.tarvo@autostart.service";
}

void AutostartTest::expect_both_loaders_start(const std::filesystem::path& exe) const {
  const std::string record_env = "TARVO_STAND_IN_RECORD=" + record.string();
  const std::string started = exe.string() + "\nhidden\n";

  // GLib starts the program and returns at once.
  if (run({TARVO_GIO, "launch", entry()}, {record_env}, "/", log) == 0)
    EXPECT_EQ(wait_for_record(record), started + exe.parent_path().string() + "\n");
  else
    ADD_FAILURE() << "gio launch: " << test_support::read_file(log);

  const std::filesystem::path unit = generate_unit();
  ASSERT_TRUE(std::filesystem::exists(unit)) << test_support::read_file(log);
  const std::string command = verified_command_line(unit, log);
  ASSERT_FALSE(command.empty());
  // The unit's own working directory is systemd's to apply, so only the name and the
  // arguments count here.
  EXPECT_EQ(run({"/bin/sh", "-c", "exec " + command}, {record_env}, "/", log), 0)
      << test_support::read_file(log);
  const std::string systemd_started = test_support::read_file(record);
  std::filesystem::remove(record);
  EXPECT_EQ(systemd_started.substr(0, started.size()), started) << command;
}

TEST_F(AutostartTest, BothDesktopLoadersStartTheProgramWhereverItLives) {
  const char* const programs[] = {
      "with space/tarvo", "q\"uote/tarvo",
      "d$ollar/tarvo",    "网络/tarvo",
      "100% 网络/tarvo",  "a\\b/tarvo",
      "tab\there/tarvo",  "it's/tarvo",
      "del\x7f/tarvo",    "'all\\\\of`them$%\"\t'\\/tar%vo\\",
  };
  TempDir root;
  const auto check = [&](const std::filesystem::path& exe) {
    write_stand_in(exe);
    ASSERT_EQ(saved_names(apply(exe, kDesiredOn)), (std::vector<std::string>{kItemLoginStart}));
    EXPECT_EQ(state(exe), kLoginStartOn);
    expect_both_loaders_start(exe);
    EXPECT_EQ(saved_names(apply(exe, kDesiredOff)), (std::vector<std::string>{kItemLoginStart}));
    EXPECT_EQ(state(exe), kLoginStartOff);
    EXPECT_FALSE(std::filesystem::exists(generate_unit()));
  };
  for (const char* const name : programs) {
    SCOPED_TRACE(name);
    check(root / "programs" / name);
  }
}

// Entries in forms other than ours that name this program, as an earlier build or a person wrote
// them: one reads as on exactly when both loaders start the program from it, and turning on
// leaves an entry they both run. The earlier build quoted every path, escaping what quotes
// reserve and doubling "%".
TEST_F(AutostartTest, EntriesInOtherFormsReadAsOnOnlyWhereBothLoadersRunThem) {
  struct Case {
    const char* folder;
    const char* exec;  // the Exec value, with "@" for the folder that holds `folder`
    std::uint8_t state;
    const char* gnome_enabled = "true";
  };
  const Case cases[] = {
      {"100% 网络", R"("@/100%% 网络/tarvo" hidden)", kLoginStartOff},
      {"100% 网络", R"("@/100%% 网络/tarvo" hidden)", kLoginStartOff, "false"},
      {"d$ollar", R"("@/d\\$ollar/tarvo" hidden)", kLoginStartOff},
      {R"(a\b)", R"("@/a\\\\b/tarvo" hidden)", kLoginStartOff},
      {"it's", R"("@/it's/tarvo" hidden)", kLoginStartOff},
      {"网络", "@/网络/tarvo hidden", kLoginStartOn},
      {"a;b(c)&|<>~*?#", "@/a;b(c)&|<>~*?#/tarvo hidden", kLoginStartOn},
  };
  TempDir root;
  std::filesystem::create_directories(entry().parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exec) + " enabled=" + c.gnome_enabled);
    const std::filesystem::path exe = root / c.folder / "tarvo";
    write_stand_in(exe);
    std::string exec = c.exec;
    exec.replace(exec.find('@'), 1, root.path().string());
    std::string dir;
    for (const char ch : exe.parent_path().string())
      dir += ch == '\\' ? "\\\\" : std::string(1, ch);
    std::ofstream(entry(), std::ios::trunc)
        << "[Desktop Entry]\nType=Application\nName=Varsa Net Client Auto Start\nExec=" << exec
        << "\nPath=" << dir << "\nTerminal=false\nX-GNOME-Autostart-enabled=" << c.gnome_enabled
        << "\n";
    const bool enabled = std::string_view(c.gnome_enabled) == "true";
    EXPECT_EQ(state(exe), enabled ? c.state : kLoginStartOff);
    const bool changes = !enabled || c.state == kLoginStartOff;
    EXPECT_EQ(saved_names(apply(exe, kDesiredOn)),
              changes ? std::vector<std::string>{kItemLoginStart} : std::vector<std::string>{});
    EXPECT_EQ(state(exe), kLoginStartOn);
    expect_both_loaders_start(exe);
  }
}

TEST_F(AutostartTest, EntriesWrittenByOthers) {
  struct Case {
    const char* name;
    const char* text;
    std::uint8_t state;
    const char* exe = "/opt/tarvo/tarvo";
  };
  const Case cases[] = {
      {"this program", "[Desktop Entry]\nType=Application\nExec=/opt/tarvo/tarvo hidden\n",
       kLoginStartOn},
      {"quoted", "[Desktop Entry]\nType=Application\nExec=\"/opt/tarvo/tarvo\" hidden\n",
       kLoginStartOn},
      {"spaces around =", "[Desktop Entry]\nType=Application\nExec =  /opt/tarvo/tarvo hidden\n",
       kLoginStartOn},
      // GLib keeps a backslash before "v" within quotes.
      {"an escape the loaders keep", "[Desktop Entry]\nExec=\"/opt/tar\\\\vo/tarvo\" hidden\n",
       kLoginStartOff},
      {"unquoted %", "[Desktop Entry]\nExec=/opt/100%%/tarvo hidden\n", kLoginStartOff,
       "/opt/100%/tarvo"},
      {"another copy", "[Desktop Entry]\nExec=\"/home/u/tarvo\" hidden\n", kLoginStartOff},
      {"disabled", "[Desktop Entry]\nExec=/opt/tarvo/tarvo\nHidden=true\n", kLoginStartOff},
      // systemd's generator makes no unit of it either.
      {"disabled, spaces around =", "[Desktop Entry]\nExec=/opt/tarvo/tarvo\nHidden = true\n",
       kLoginStartOff},
      {"turned off for GNOME, spaces around =",
       "[Desktop Entry]\nExec=/opt/tarvo/tarvo\nX-GNOME-Autostart-enabled =  false\n",
       kLoginStartOff},
      {"two Exec lines", "[Desktop Entry]\nExec=/opt/tarvo/tarvo\nExec=/bin/true\n",
       kLoginStartUnreadable},
      {"no Exec", "[Desktop Entry]\nName=x\n", kLoginStartUnreadable},
      {"unclosed quote", "[Desktop Entry]\nExec=\"/opt/tarvo/tarvo\n", kLoginStartUnreadable},
      {"Exec in another group", "[Other]\nExec=/opt/tarvo/tarvo\n", kLoginStartUnreadable},
      {"awk with another program", "[Desktop Entry]\nExec=awk \"BEGIN { }\" /opt/tarvo/tarvo\n",
       kLoginStartOff},
  };
  std::filesystem::create_directories(entry().parent_path());
  for (const auto& c : cases) {
    std::ofstream(entry(), std::ios::trunc) << c.text;
    EXPECT_EQ(state(c.exe), c.state) << c.name;
  }
}

// Entries that name this program but that the loaders skip: hidden in a form systemd's generator
// or GLib reads as true, not of type Application, or with a TryExec program that is not there.
// Neither loader starts the program from them, so they read as off, and turning on leaves an
// entry that both loaders run.
TEST_F(AutostartTest, EntriesTheLoadersSkipReadAsOff) {
  const char* const extra_lines[] = {
      "Type=Application\nHidden=1\n",
      "Type=Application\nHidden=yes\n",
      "Type=Application\nHidden=true \n",
      "Type=Application\nHidden=false\nHidden=true\n",
      "Type=Application\nX-GNOME-Autostart-enabled=0\n",
      "",
      "Type=Link\n",
      "Type=Application\nTryExec=/nonexistent/tarvo\n",
  };
  TempDir root;
  const std::filesystem::path exe = root / "tarvo";
  write_stand_in(exe);
  std::filesystem::create_directories(entry().parent_path());
  for (const char* const extra : extra_lines) {
    SCOPED_TRACE(extra);
    std::ofstream(entry(), std::ios::trunc) << "[Desktop Entry]\nName=x\nExec=" << exe.string()
                                            << " hidden\nPath=" << root.path().string() << "\n"
                                            << extra;
    EXPECT_EQ(state(exe), kLoginStartOff);
    EXPECT_EQ(saved_names(apply(exe, kDesiredOn)), (std::vector<std::string>{kItemLoginStart}));
    EXPECT_EQ(state(exe), kLoginStartOn);
    expect_both_loaders_start(exe);
  }
  // Shown again, and with a TryExec that is there.
  std::ofstream(entry(), std::ios::trunc)
      << "[Desktop Entry]\nType=Application\nName=x\nExec=" << exe.string()
      << " hidden\nHidden=true\nHidden=false\nTryExec=" << exe.string() << "\n";
  EXPECT_EQ(state(exe), kLoginStartOn);
}

TEST_F(AutostartTest, OtherCopyIsReplacedWhenTurnedOn) {
  std::filesystem::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=/home/u/tarvo hidden\n";
  EXPECT_TRUE(apply("/opt/tarvo/tarvo", kDesiredOff).saved.empty());
  EXPECT_EQ(state("/home/u/tarvo"), kLoginStartOn);
  EXPECT_EQ(saved_names(apply("/opt/tarvo/tarvo", kDesiredOn)),
            (std::vector<std::string>{kItemLoginStart}));
  EXPECT_EQ(state("/opt/tarvo/tarvo"), kLoginStartOn);
}

// Paths that no entry could start are refused rather than written as an entry that reads as on.
TEST_F(AutostartTest, ProgramPathsNoEntryCanStartAreRefused) {
  const struct {
    const char* path;
    const char* failure;
  } cases[] = {
      {"tarvo", "登录时启动：无法设置登录时启动: 登录启动程序必须使用绝对路径"},
      {"/opt/a\nb/tarvo", "登录时启动：无法设置登录时启动: 登录启动程序路径不能包含换行符"},
      {"/opt/lat\xe9/tarvo", "登录时启动：无法设置登录时启动: 登录启动程序路径不是有效的 UTF-8"},
      {"/opt/lat\xe9$/tarvo", "登录时启动：无法设置登录时启动: 登录启动程序路径不是有效的 UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SaveReport report = apply(c.path, kDesiredOn);
    EXPECT_EQ(report.failed, std::vector<std::string>{c.failure});
    EXPECT_FALSE(std::filesystem::exists(entry()));
  }
}

// The earlier build wrote an entry for a path that is not UTF-8, which both loaders drop: it reads
// as off, and turning on says why no entry can start the program.
TEST_F(AutostartTest, EarlierEntryForAPathThatIsNotUtf8ReadsAsOff) {
  const std::string text =
      "[Desktop Entry]\nType=Application\nName=Varsa Net Client Auto Start\n"
      "Exec=\"/opt/lat\xe9/tarvo\" hidden\nPath=/opt/lat\xe9\nTerminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  std::filesystem::create_directories(entry().parent_path());
  std::ofstream(entry()) << text;
  EXPECT_EQ(state("/opt/lat\xe9/tarvo"), kLoginStartOff);
  EXPECT_EQ(
      apply("/opt/lat\xe9/tarvo", kDesiredOn).failed,
      std::vector<std::string>{"登录时启动：无法设置登录时启动: 登录启动程序路径不是有效的 UTF-8"});
  EXPECT_EQ(entry_text(), text);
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
