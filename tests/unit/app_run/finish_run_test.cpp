#include "app/finish_run.h"

#include "../storage/fake_system.h"
#include "app/storage/storage_worker.h"
#include "logging/log.h"
#include "logging/log_thread.h"
#include "platform/file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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
    return update::StagedUpdate(exe(), staging());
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
  (void)records.send_blocking(LogCommand{LogCommand::Record{
      make_log_record(LogLevel::Info, "宿舍区认证成功", "", "src\\app\\mod", 1)}});
  { Sender<LogCommand> gone = std::move(records); }
  return finish_run(std::move(services), std::move(check), std::move(run.held), std::move(staged),
                    2s);
}

TEST(FinishRun, AnInstalledUpdateEndsTheRunWithZero) {
  struct Case {
    const char* name;
    std::uint8_t check_code;
    bool staged;
    std::uint8_t exit_code;
    const char* started;
  };
  const Case cases[] = {
      {"execute check failed, update installed", 1, true, 0, "new\n"},
      {"execute check succeeded, update installed", 0, true, 0, "new\n"},
      {"execute check failed, nothing staged", 1, false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    ProgramDir program{dir / "program", dir / "started"};
    fs::create_directory(program.dir);
    program.create();
    Result<std::uint8_t> r = end_run(program, {c.check_code, c.staged, {}});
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
  Result<std::uint8_t> r = end_run(program, {0, true, AppError::message("窗口无法启动")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().full_form(), "窗口无法启动");
  EXPECT_FALSE(fs::exists(program.staging()));
  EXPECT_NE(read_file(program.exe()).find("echo old"), std::string::npos);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(program.started));
}

}  // namespace
}  // namespace tarvo
