/*
 * Runs check_display against environments where a display is missing, named but unserved, or
 * really answering. The fixture first clears the display variables and points the runtime
 * directory at a temporary one; each test then sets what it needs and reads the outcome through
 * failure(), where an empty string means success. A bare listening socket stands in for Wayland,
 * while the X test spawns a real Xvfb and is skipped when none starts.
 */
#include "ui/start/display_check.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

extern char** environ;

namespace tarvo::ui {
namespace {

// A listening socket where a Wayland compositor would have its own.
class FakeCompositorSocket {
 public:
  // Nothing here calls accept: a client's connect succeeds once the socket listens with room in
  // its backlog. The address is zeroed and at most size minus one bytes are copied, so the path
  // stays terminated.
  explicit FakeCompositorSocket(const std::filesystem::path& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
  }
  ~FakeCompositorSocket() { ::close(fd_); }

 private:
  int fd_;
};

// A real X server on a display number of its own choosing; nullopt when Xvfb cannot start.
class VirtualXServer {
 public:
  // The child gets the pipe's write end as descriptor 3, the number passed after -displayfd. The
  // parent closes its own write end before reading; otherwise a server that died early would leave
  // the read blocked instead of at end of file.
  VirtualXServer() {
    int number_pipe[2];
    if (::pipe(number_pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, number_pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>("3"),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    const_cast<char*>("-noreset"),
                    nullptr};
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(number_pipe[1]);
    // Keeps the read loop and the destructor away from a process that was never started.
    if (spawned != 0) pid_ = -1;
    // The server writes its number and a line end once it listens.
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(number_pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(number_pipe[0]);
    // For example, the bytes "99" and a line end give ":99". If the pipe ends before the line end,
    // display_ stays empty.
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }
  ~VirtualXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  const std::optional<std::string>& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
};

class DisplayCheck : public testing::Test {
 protected:
  void SetUp() override {
    // Without this, the desktop session running the tests could answer in place of the fakes.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) unsetenv(name);
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }

  std::string failure(std::string_view platforms, std::string_view session = "") {
    Result<platform::DisplayConnection> checked = check_display(platforms, session);
    return checked ? "" : checked.error().full_form();
  }

  test_support::TempDir dir_;
};

TEST_F(DisplayCheck, NothingToConnectToIsAnError) {
  EXPECT_EQ(failure(""), "could not connect to display");
  EXPECT_EQ(failure("xcb"), "could not connect to display");
  EXPECT_EQ(failure("wayland"), "could not connect to Wayland display wayland-0");
  // Both entries are tried despite the suffixes "-egl" and ":nograb", and the two errors are
  // joined in the order of the list.
  EXPECT_EQ(failure("wayland-egl;xcb:nograb"),
            "could not connect to Wayland display wayland-0; could not connect to display");
  EXPECT_EQ(failure("", "wayland"),
            "could not connect to Wayland display wayland-0; could not connect to display");
}

TEST_F(DisplayCheck, ADisplayNobodyServesIsAnError) {
  setenv("DISPLAY", ":4711", 1);
  setenv("WAYLAND_DISPLAY", "wayland-9", 1);
  // With no platform and no session given, only X is tried, even though WAYLAND_DISPLAY is set.
  EXPECT_EQ(failure(""), "could not connect to display :4711");
  EXPECT_EQ(failure("wayland"), "could not connect to Wayland display wayland-9");
}

TEST_F(DisplayCheck, PlatformsThatNeedNoWindowSystemPass) {
  EXPECT_EQ(failure("offscreen"), "");
  EXPECT_EQ(failure("xcb;offscreen"), "");
  EXPECT_EQ(failure("minimal:enable_fonts"), "");
}

TEST_F(DisplayCheck, AListeningCompositorSocketPasses) {
  FakeCompositorSocket compositor(dir_ / "wayland-3");
  setenv("WAYLAND_DISPLAY", "wayland-3", 1);
  EXPECT_EQ(failure("wayland"), "");
  // DISPLAY is unset, so xcb fails here and the later wayland entry has to carry the check.
  EXPECT_EQ(failure("xcb;wayland"), "");
  EXPECT_EQ(failure("", "wayland"), "");
  // An X11 session still needs X.
  EXPECT_EQ(failure("", "x11"), "could not connect to display");
  // An absolute path is used as it is, so it must work without a runtime directory.
  setenv("WAYLAND_DISPLAY", (dir_ / "wayland-3").c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(failure("wayland"), "");
}

TEST_F(DisplayCheck, ARunningXServerPasses) {
  VirtualXServer server;
  if (!server.display()) GTEST_SKIP() << "Xvfb is not available";
  setenv("DISPLAY", server.display()->c_str(), 1);
  EXPECT_EQ(failure(""), "");
  EXPECT_EQ(failure("xcb"), "");
  EXPECT_EQ(failure("wayland;xcb"), "");
}

}  // namespace
}  // namespace tarvo::ui
