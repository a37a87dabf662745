#include "app/finish_run.h"

#include "../storage/fake_system.h"
#include "app/storage/storage_worker.h"
#include "logging/log.h"
#include "logging/log_thread.h"
#include "platform/file.h"
#include "support/file_contents.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;

// Ends when the auto-check switch closes, as the scheduler does.
asio::awaitable<void> scheduler(WatchReceiver<std::uint8_t> auto_switch) {
  for (;;) {
    const bool open = co_await auto_switch.changed();
    if (!open) co_return;
  }
}

asio::awaitable<std::uint8_t> check_ending_with(std::uint8_t code) { co_return code; }

void write_program(const fs::path& path, const std::string& script) {
  std::ofstream(path) << "#!/bin/sh\n" << script;
  fs::permissions(path, fs::perms::owner_all);
}

// A program directory with an executable and, on request, a staged new version that says it
// started in `started`, which lies outside the directory.
struct ProgramDir {
  fs::path dir;
  fs::path started;
  fs::path exe() const { return dir / "tarvo"; }
  fs::path staging() const { return dir / ".tarvo-update-Ab12Cd"; }

  void create() const { write_program(exe(), "echo old > '" + started.string() + "'\n"); }
  update::StagedUpdate stage() const {
    fs::create_directory(staging());
    write_program(staging() / "update", "echo new > '" + started.string() + "'\n");
    return update::StagedUpdate(exe(), {staging(), {}});
  }
  // What the started program wrote, once it has written it.
  std::string started_version() const {
    for (int i = 0; i < 500 && read_file(started).empty(); ++i) std::this_thread::sleep_for(10ms);
    return read_file(started);
  }
};

struct EndOfRun {
  std::uint8_t check_code = 0;
  bool staged = false;
  std::optional<AppError> held;
  // Runs once every thread has started, before the shutdown.
  std::function<void()> before_shutdown;
};

// A run with the real storage and log threads on `program`'s directory, ended by finish_run:
// log.bin is open from the start, and one record is waiting to be written when the shutdown
// begins.
Result<std::uint8_t> end_run(const ProgramDir& program, EndOfRun run) {
  storage::test::FakeSystem system;
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  auto [log_tx, log_rx] = make_queue<LogCommand>(kLogQueueCapacity);
  Result<LogThreadHandle> log_thread =
      start_log_thread(LogThreadState{std::move(log_rx), std::move(view_tx), program.dir, true});
  if (!log_thread) return std::move(log_thread).error();

  auto [requests_tx, requests_rx] = make_queue<storage::StorageRequest>(kUnbounded);
  auto [config_tx, config_rx] = make_watch(storage::ConfigState::not_configured());
  auto [exit_tx, exit_rx] = make_queue<Result<PrimaryInstance>>(kUnbounded);
  Sender<LogCommand> records = log_tx;
  Status started = storage::start_storage_thread(
      storage::StorageThreadState{std::move(requests_rx),
                                  storage::StorageContext{program.dir, program.exe(), system,
                                                          std::move(config_tx), std::move(log_tx)},
                                  std::move(log_thread).value(), std::move(exit_tx),
                                  [](const fs::path& p) { return platform::remove_file(p); }});
  if (!started) return std::move(started).error();

  std::unique_ptr<Runtime> runtime = std::move(Runtime::build("tarvo-test")).value();
  auto [switch_tx, switch_rx] = make_watch<std::uint8_t>(1);
  TaskHandle<void> task = runtime->spawn(scheduler(std::move(switch_rx)));
  TaskHandle<std::uint8_t> check = runtime->spawn(check_ending_with(run.check_code));
  AppServices services{std::move(runtime),
                       std::move(exit_rx),
                       storage::StorageHandle(std::move(requests_tx), config_rx),
                       PrimaryInstance{},
                       std::move(switch_tx),
                       std::move(task),
                       reconnect::make_reconnect_channels().handle};
  std::optional<update::StagedUpdate> staged;
  if (run.staged) staged.emplace(program.stage());
  if (run.before_shutdown) run.before_shutdown();
  // Longer than a page, so that it needs room the file does not have yet.
  (void)records.send_blocking(LogCommand{LogCommand::Record{make_log_record(
      LogLevel::Info, "宿舍区认证成功", std::string(3 * 4096, 'x'), "src\\app\\mod", 1)}});
  { Sender<LogCommand> gone = std::move(records); }
  return finish_run(std::move(services), std::move(check), std::move(run.held), std::move(staged),
                    2s);
}

TEST(FinishRun, AnInstalledUpdateEndsTheRunWithZero) {
  struct Case {
    const char* name;
    std::uint8_t check_code;
    bool staged;
    bool backup_blocked;
    std::uint8_t exit_code;
    const char* started;
  };
  const Case cases[] = {
      {"execute check failed, update installed", 1, true, false, 0, "new\n"},
      {"execute check succeeded, update installed", 0, true, false, 0, "new\n"},
      {"execute check failed, nothing staged", 1, false, false, 1, ""},
      {"no backup can be made, the old version starts again", 1, true, true, 1, "old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    ProgramDir program{dir / "program", dir / "started"};
    fs::create_directory(program.dir);
    program.create();
    if (c.backup_blocked) fs::create_directories(program.dir / "tarvo.tarvo-backup" / "x");
    Result<std::uint8_t> r = end_run(program, {c.check_code, c.staged, {}, {}});
    ASSERT_TRUE(r.ok()) << r.error().full_form();
    EXPECT_EQ(*r, c.exit_code);
    if (c.staged) {
      EXPECT_EQ(program.started_version(), c.started);
    } else {
      std::this_thread::sleep_for(50ms);
      EXPECT_FALSE(fs::exists(program.started));
    }
    EXPECT_FALSE(fs::exists(program.staging()));
  }
}

TEST(FinishRun, AHeldErrorWinsAndTheUpdateIsDiscarded) {
  test_support::TempDir dir;
  ProgramDir program{dir / "program", dir / "started"};
  fs::create_directory(program.dir);
  program.create();
  Result<std::uint8_t> r = end_run(program, {0, true, AppError::message("窗口无法启动"), {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().full_form(), "窗口无法启动");
  EXPECT_FALSE(fs::exists(program.staging()));
  EXPECT_NE(read_file(program.exe()).find("echo old"), std::string::npos);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(program.started));
}

bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// Runs `body` in a child process with user and mount namespaces of its own, in which `dir` is a
// fresh tmpfs of 256 KiB; what the body returns, or why the namespaces could not be made.
std::string in_small_filesystem(const fs::path& dir, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const std::string result = [&]() -> std::string {
      const std::string uid = std::to_string(::getuid());
      const std::string gid = std::to_string(::getgid());
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("user and mount namespaces are not available: ") + std::strerror(errno);
      if (!write_text("/proc/self/setgroups", "deny") ||
          !write_text("/proc/self/uid_map", uid + " " + uid + " 1") ||
          !write_text("/proc/self/gid_map", gid + " " + gid + " 1"))
        return "could not map the user into its namespace";
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tarvo-test", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
        return std::string("could not mount a tmpfs: ") + std::strerror(errno);
      return body();
    }();
    (void)!::write(out[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// Writes into `path` until the filesystem has no room left, once the log thread has opened
// log.bin beside it.
void fill(const fs::path& path) {
  const fs::path log = path.parent_path() / "log.bin";
  for (int i = 0; i < 500 && read_file(log).empty(); ++i) std::this_thread::sleep_for(10ms);
  std::ofstream out(path, std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

// The ends of a run whose log troubles must not change its outcome: a plain one, and one that
// installs a staged update.
struct EndCase {
  const char* name;
  std::uint8_t check_code;
  bool staged;
  const char* started;
};
constexpr EndCase kEndCases[] = {
    {"execute check succeeded", 0, false, ""},
    {"update staged after a failed check", 1, true, "new\n"},
};

TEST(FinishRun, ALogThatCannotBeWrittenIsNotTheOutcome) {
  for (const EndCase& c : kEndCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    ProgramDir program{dir / "program", dir / "started"};
    fs::create_directory(program.dir);
    const std::string outcome = in_small_filesystem(program.dir, [&] {
      program.create();
      EndOfRun run{c.check_code, c.staged, {}, [&] { fill(program.dir / "filler"); }};
      Result<std::uint8_t> r = end_run(program, std::move(run));
      std::string text = r ? "exit " + std::to_string(*r) : "error " + r.error().full_form();
      if (read_file(program.dir / "log.bin").find("宿舍区认证成功") != std::string::npos)
        text += ", the record was written";
      return text;
    });
    EXPECT_EQ(outcome, "exit 0");
    if (c.staged) {
      EXPECT_EQ(program.started_version(), c.started);
    }
  }
}

// Another program holds log.bin's lock for good from before the shutdown, as one stopped in the
// middle of a write does: the record waiting then is lost, the run's outcome is not.
TEST(FinishRun, ALogLockHeldForGoodIsNotTheOutcome) {
  for (const EndCase& c : kEndCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    ProgramDir program{dir / "program", dir / "started"};
    fs::create_directory(program.dir);
    program.create();
    const fs::path log = program.dir / "log.bin";
    std::optional<test_support::LockHolder> holder;
    EndOfRun run{c.check_code, c.staged, {}, [&] {
                   for (int i = 0; i < 500 && read_file(log).empty(); ++i)
                     std::this_thread::sleep_for(10ms);
                   holder.emplace(log);
                 }};
    Result<std::uint8_t> r = end_run(program, std::move(run));
    ASSERT_TRUE(holder && holder->held());
    ASSERT_TRUE(r.ok()) << r.error().full_form();
    EXPECT_EQ(*r, 0);
    if (c.staged) {
      EXPECT_EQ(program.started_version(), c.started);
      EXPECT_FALSE(fs::exists(program.staging()));
    }
    EXPECT_EQ(read_file(log).find("宿舍区认证成功"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvo
