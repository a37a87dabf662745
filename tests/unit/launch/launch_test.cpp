/*
 * Checks what a program start does when another instance may already be running. The fixture
 * becomes the running instance, then makes further starts in the same process, in a forked child
 * or in a second copy of the test binary, and compares exit code, printed text and the activation
 * watch. An activation travels from the second start over the socket to the running server, which
 * sends 1 on the fixture's watch; a 2 there marks an instance on its way out. Starts and server
 * share one io_context, so the server is stopped on it before the instance is dropped.
 */
#include "app/launch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <asio/executor_work_guard.hpp>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../ipc/ipc_test_support.h"
#include "core/timers.h"
#include "platform/instance_pipe.h"
#include "platform/process_start.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using test::drive;

// Short limits keep the failing paths quick, yet 5 s of retrying leaves room for the instance that
// exits after 300 ms further down.
LaunchLimits quick_limits() {
  LaunchLimits l;
  l.retry_for = 5s;
  l.client.open = 50ms;
  l.client.read = 2s;
  return l;
}

// ok and text live in the closure, not in the coroutine's frame, so the returned function object
// must outlive the awaitables it makes.
CheckNow answering(bool ok, std::string text) {
  return [ok, text]() -> asio::awaitable<CheckReply> { co_return CheckReply{ok, text}; };
}

class Launch : public testing::Test {
 protected:
  // Becomes the running instance; fails the test otherwise.
  PrimaryInstance become_primary(CheckNow check = answering(true, "")) {
    // The fixture's own sender goes in, so what later starts trigger arrives at
    // activation_.second. Failures throw because the ASSERT macros can't be used in a function
    // that returns a value.
    auto r = drive(io_, launch_single_instance(LaunchMode::Default, std::move(check),
                                               activation_.first, quick_limits()));
    if (!r) throw std::runtime_error(r.error().full_form());
    if (!std::holds_alternative<PrimaryInstance>(*r)) throw std::runtime_error("not primary");
    return std::get<PrimaryInstance>(std::move(*r));
  }

  Result<LaunchOutcome> second_start(LaunchMode mode) {
    // A separate watch for the second start: a change seen on activation_ must then have come
    // through the running instance.
    auto [tx, rx] = make_watch<std::uint8_t>(0);
    return drive(io_, launch_single_instance(mode, answering(true, "unused"), tx, quick_limits()));
  }

  // The server is stopped on io_ first; assigning an empty PrimaryInstance then destroys what the
  // old one held, so a loop can become primary again in the same directory.
  void shut_down(PrimaryInstance& primary) {
    drive(io_, primary.server->shutdown());
    primary = PrimaryInstance{};
  }

  // Members are destroyed in reverse order, so the directory scope outlives the io_context and the
  // watch.
  test::RuntimeDirScope dir_;
  asio::io_context io_;
  std::pair<WatchSender<std::uint8_t>, WatchReceiver<std::uint8_t>> activation_ =
      make_watch<std::uint8_t>(0);
};

TEST_F(Launch, PlainSecondStartShowsTheRunningWindow) {
  auto primary = become_primary();
  for (int i = 0; i < 2; ++i) {
    auto r = second_start(LaunchMode::Default);
    ASSERT_TRUE(r) << r.error().full_form();
    EXPECT_EQ(std::get<std::uint8_t>(*r), 0);
    // Every activation counts, also when the value already is 1.
    EXPECT_TRUE(activation_.second.has_changed());
    // Marks the 1 as seen, so has_changed in the second round needs a fresh send of the same
    // value.
    EXPECT_EQ(activation_.second.borrow_and_update(), 1);
  }
  shut_down(primary);
}

// A hidden start also ends with 0, but it leaves the watch untouched, so the running window is not
// brought up.
TEST_F(Launch, HiddenSecondStartOnlyPrints) {
  auto primary = become_primary();
  testing::internal::CaptureStdout();
  auto r = second_start(LaunchMode::Hidden);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<std::uint8_t>(*r), 0);
  EXPECT_EQ(out, "Another TARVO instance is already running.\n");
  EXPECT_FALSE(activation_.second.has_changed());
  shut_down(primary);
}

TEST_F(Launch, ExecuteIsForwardedAndItsReplyPrinted) {
  struct Case {
    bool ok;
    std::string text;
    std::uint8_t code;
  };
  // Redirected, the answer stays byte for byte what the running instance said.
  for (const Case& c : {Case{true, "已连接到校园网", 0}, Case{false, "后台任务已结束", 1},
                        Case{true, "\x1b[31m红\x1b[0m\u009b", 0}}) {
    // A new instance per case, since the answer is fixed when the instance is made. With ok =
    // false the exit code becomes 1, while the text still goes to stdout.
    auto primary = become_primary(answering(c.ok, c.text));
    testing::internal::CaptureStdout();
    auto r = second_start(LaunchMode::Execute);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r) << r.error().full_form();
    EXPECT_EQ(std::get<std::uint8_t>(*r), c.code);
    EXPECT_EQ(out, c.text + "\n");
    shut_down(primary);
  }
}

// On a terminal the escape sequences of a forwarded answer are shown, never acted on.
TEST_F(Launch, AForwardedAnswerReachesATerminalEscaped) {
  // A pseudo-terminal plays the user's terminal, and the test reads its master side. O_NOCTTY
  // keeps it from becoming the controlling terminal of the test process.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string side = ::ptsname(terminal);
  const pid_t child = ::fork();
  if (child == 0) {
    // The console looks at its output once, at its first line: the terminal from the start.
    const int out = ::open(side.c_str(), O_RDWR | O_NOCTTY);
    // Exit code 2 tells a failed setup from a wrong result, which gives 1. _exit skips the
    // destructors, so the child's copy of the directory scope does not clean up what the parent
    // still uses.
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(2);
    auto primary = become_primary(answering(true, "\x1b]0;title\x07\x1b[31m红\u009b"));
    auto r = second_start(LaunchMode::Execute);
    shut_down(primary);
    ::_exit(r && std::get<std::uint8_t>(*r) == 0 ? 0 : 1);
  }
  // The output is read to its end before waitpid, so the child can't block on a full terminal
  // buffer while the parent waits for it.
  std::string shown;
  std::array<char, 256> buffer{};
  for (;;) {
    // Once the child and its descriptors are gone, reading the terminal fails with EIO.
    const ssize_t n = ::read(terminal, buffer.data(), buffer.size());
    if (n <= 0) break;
    shown.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(shown, "\\u{1b}]0;title\\u{7}\\u{1b}[31m红\\u{9b}\r\n");
}

TEST_F(Launch, ExecuteWithoutARunningInstanceIsAnError) {
  // Take the lock with no server behind it, as an instance between its stop and its end.
  auto primary = become_primary();
  drive(io_, primary.server->shutdown());
  // primary stays in scope, so the lock is still held although nothing listens. Execute then
  // reports NotFound instead of becoming the running instance itself.
  auto r = second_start(LaunchMode::Execute);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::NotFound);
}

TEST_F(Launch, StartMeetingAnExitingInstanceTakesOverOnceItIsGone) {
  auto primary = become_primary();
  // 2 marks the running instance as exiting: its server still answers, but refuses to be
  // activated.
  activation_.first.send(2);
  auto second = [](LaunchLimits limits) -> asio::awaitable<Result<LaunchOutcome>> {
    auto [tx, rx] = make_watch<std::uint8_t>(0);
    co_return co_await launch_single_instance(LaunchMode::Default, answering(true, ""), tx, limits);
  };
  // Leaves after 300 ms, well inside the 5 s of retries, and closes the server before it gives up
  // the instance. primary is captured by reference and must outlive the coroutine.
  auto release_later = [&primary]() -> asio::awaitable<void> {
    co_await sleep(300ms);
    co_await primary.server->shutdown();
    primary = PrimaryInstance{};
  };
  auto outcome = drive(io_, [&]() -> asio::awaitable<Result<LaunchOutcome>> {
    using namespace asio::experimental::awaitable_operators;
    // Both coroutines run interleaved on io_, and && completes when both have: the second start
    // has to keep retrying while the first instance is still there.
    auto both = co_await (test::as_optional(second(quick_limits())) && release_later());
    co_return std::move(*both);
  }());
  ASSERT_TRUE(outcome) << outcome.error().full_form();
  ASSERT_TRUE(std::holds_alternative<PrimaryInstance>(*outcome));
  shut_down(std::get<PrimaryInstance>(*outcome));
}

TEST_F(Launch, ExitingInstanceRefusesActivationUntilTheDeadline) {
  auto primary = become_primary();
  activation_.first.send(2);
  auto limits = quick_limits();
  // Nobody lets go in this test, so the whole retry time is spent; 200 ms keeps it short.
  limits.retry_for = 200ms;
  auto [tx, rx] = make_watch<std::uint8_t>(0);
  auto r = drive(io_, launch_single_instance(LaunchMode::Default, answering(true, ""), tx, limits));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::WouldBlock);
  EXPECT_EQ(r.error().full_form(), "主进程正在退出");
  // The refused activation must not overwrite the 2 with a 1, or the exiting instance would look
  // like a running one.
  EXPECT_EQ(activation_.first.borrow(), 2);
  shut_down(primary);
}

TEST(LaunchHandlers, RefuseArguments) {
  asio::io_context io;
  auto [tx, rx] = make_watch<std::uint8_t>(0);
  // The handlers are called directly, without server or socket; a single argument byte is enough
  // for a refusal.
  auto a = drive(io, ActivateHandler(tx).call({0x01}));
  auto e = drive(io, ExecuteHandler(answering(true, "x")).call({0x01}));
  EXPECT_EQ(std::get<ipc::IpcResponse::Err>(a.body).text, "activate 不接受参数");
  EXPECT_EQ(std::get<ipc::IpcResponse::Err>(e.body).text, "execute 不接受参数");
  EXPECT_FALSE(rx.has_changed());
}

TEST_F(Launch, TakesOverFromAKilledInstance) {
  const pid_t child = ::fork();
  if (child == 0) {
    asio::io_context io;
    auto lock = platform::InstanceLock::try_acquire();
    auto server = platform::PipeServer::bind(io.get_executor());
    ::_exit(lock && *lock && server ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // _exit leaves the socket file behind, as a crash would.
  ASSERT_TRUE(std::filesystem::exists(dir_.socket_path()));
  // The leftover socket file must not block the new bind, and the lock must have gone with the
  // child's process.
  auto primary = become_primary();
  auto r = second_start(LaunchMode::Default);
  ASSERT_TRUE(r);
  EXPECT_EQ(activation_.second.borrow(), 1);
  shut_down(primary);
}

TEST_F(Launch, StartedProgramsInheritNeitherLockNorSocket) {
  auto primary = become_primary();
  const auto marker = dir_.path() / "fds";
  const auto script = dir_.path() / "list-fds";
  {
    // The inner block closes the script before it is started: Linux refuses to execute a file that
    // is still open for writing (ETXTBSY).
    std::ofstream s(script);
    // The shell lists its own descriptors, $$ being its process id. The listing goes to a .tmp
    // name and is moved when complete, so the marker is whole as soon as it exists.
    s << "#!/bin/sh\nls -l /proc/$$/fd > '" << marker.string() << ".tmp'\nmv '" << marker.string()
      << ".tmp' '" << marker.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_TRUE(platform::start_process(script));
  // Waits up to about 5 s, 500 rounds of 10 ms, as the script runs on its own after start_process.
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(10ms);
  std::ifstream in(marker);
  std::stringstream listing;
  listing << in.rdbuf();
  ASSERT_FALSE(listing.str().empty());
  EXPECT_EQ(listing.str().find("io.dessa.tarvo"), std::string::npos) << listing.str();
  EXPECT_EQ(listing.str().find("socket:"), std::string::npos) << listing.str();
  shut_down(primary);
}

// The second process of the test below.
TEST(LaunchChild, SecondStart) {
  // Skipped in a normal run, where no other process plays the running instance.
  if (!std::getenv("TARVO_LAUNCH_CHILD")) GTEST_SKIP() << "run by Launch.SecondProcess";
  asio::io_context io;
  auto [tx, rx] = make_watch<std::uint8_t>(0);
  auto r = drive(
      io, launch_single_instance(LaunchMode::Default, answering(true, ""), tx, quick_limits()));
  ASSERT_TRUE(r) << r.error().full_form();
  ASSERT_TRUE(std::holds_alternative<std::uint8_t>(*r));
  EXPECT_EQ(std::get<std::uint8_t>(*r), 0);
}

TEST_F(Launch, SecondProcessActivatesTheFirst) {
  auto primary = become_primary();
  // The guard keeps run() from returning while io_ is idle. A second thread is needed because this
  // one blocks in system() and can't drive the server meanwhile.
  auto work = asio::make_work_guard(io_);
  std::thread runner([this] { io_.run(); });
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      "TARVO_LAUNCH_CHILD=1 '" + self + "' --gtest_filter=LaunchChild.SecondStart > /dev/null 2>&1";
  const int rc = std::system(command.c_str());
  work.reset();
  const bool changed = activation_.second.wait_changed_blocking(2s);
  // The runner has to be gone before this thread drives io_ again. restart() clears the stopped
  // state, without which shut_down would run nothing.
  asio::post(io_, [&] { io_.stop(); });
  runner.join();
  io_.restart();
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(activation_.second.borrow(), 1);
  shut_down(primary);
}

}  // namespace
}  // namespace tarvo
