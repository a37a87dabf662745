/*
 * Runs the log thread through its command queue and checks what comes out: log.bin, the view
 * updates, standard output and the result of join. A test keeps the command sender and the view
 * receiver and hands the other two ends to start_log_thread. Close makes the thread finish what is
 * queued and end, so the file and the updates are compared after join. Several tests change state
 * of the whole process, such as descriptor 1, the installed sender or a resource limit, and so
 * depend on restoring it or on running in a child process.
 */
#include "logging/log_thread.h"

#include "logging/log.h"
#include "logging/log_codec.h"
#include "logging/log_file.h"
#include "platform/file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>

namespace tarvo {
namespace {

using testing::make_record;

// good_end is where decoding stopped finding whole records. Expecting it at the end of the file
// makes each caller also check that no torn or foreign bytes are left behind.
std::vector<std::string> messages_in(const std::filesystem::path& path) {
  const auto bytes = testing::read_file_bytes(path);
  const DecodedLogFile decoded = decode_log_file(bytes);
  EXPECT_EQ(decoded.good_end, bytes.size());
  std::vector<std::string> out;
  for (const auto& r : decoded.records) out.push_back(r.message.str());
  return out;
}

// "R:<message>" for a record update, "S:<m1>,<m2>,..." for a snapshot.
std::vector<std::string> updates_in(Receiver<LogViewUpdate>& view) {
  std::vector<std::string> out;
  // try_recv does not wait, so call this after the thread has been joined; earlier it could miss
  // updates still to come.
  while (auto u = view.try_recv()) {
    if (auto* r = std::get_if<LogViewUpdate::Record>(&u->item)) {
      out.push_back("R:" + r->record.message.str());
    } else {
      std::string s = "S:";
      for (const auto& rec : std::get<LogViewUpdate::Snapshot>(u->item).records)
        s += rec.message.str() + ",";
      out.push_back(s);
    }
  }
  return out;
}

LogCommand record_command(std::string message) {
  return LogCommand{LogCommand::Record{make_record(std::move(message))}};
}

// Linux lists each thread of the process under /proc/self/task, with its name in comm. The kernel
// keeps at most 15 characters of a name, so a longer one would not be found here.
bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

// The only test that installs the process-wide sender.
TEST(LogThread, ServesTheProcessFromStartToClose) {
  {
    testing::StdoutCapture out;
    // No sender is installed yet, so the record is printed. Its time is the real one, hence the
    // check of the ending only.
    log_message(LogLevel::Error, "too early", "cause", "src\\logging\\mod", 1);
    const std::string printed = out.finish();
    EXPECT_TRUE(printed.ends_with(" Error too early\ncause\n")) << printed;
  }

  testing::TempDir dir;
  // A log file from an earlier run, with two records that have to survive and show up in the
  // snapshot.
  encoding::Bytes old = testing::header();
  for (const char* m : {"old 1", "old 2"}) {
    const auto e = testing::encode(make_record(m));
    old.insert(old.end(), e.begin(), e.end());
  }
  testing::write_file_bytes(dir.path() / "log.bin", old);

  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  ASSERT_TRUE(install_log_sender(tx.downgrade()).ok());
  Status again = install_log_sender(tx.downgrade());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().full_form(), "日志线程已经启动");

  // The false keeps the thread from writing log.bin until EnableFile arrives; until then records
  // only go to the view and are held for the file.
  LogThreadHandle thread =
      start_log_thread({std::move(rx), std::move(view_tx), dir.path(), false}).value();
  testing::StdoutCapture out;
  for (const char* m : {"setup 1", "setup 2", "setup 3"})
    log_message(LogLevel::Info, m, "src\\app\\storage\\setup", 7);
  // EnableFile travels in the same queue as the records, so the three setup records come before it
  // and "after" behind it.
  ASSERT_TRUE(tx.send_blocking(LogCommand{LogCommand::EnableFile{}}));
  log_message(LogLevel::Info, "after", "src\\app\\mod", 8);
  ASSERT_TRUE(tx.send_blocking(LogCommand{LogCommand::Close{}}));
  Status result = thread.join();
  EXPECT_TRUE(result.ok());
  // The thread has ended and its queue no longer takes records, so this one falls back to standard
  // output.
  log_message(LogLevel::Warn, "too late", "src\\app\\mod", 9);
  const std::string printed = out.finish();

  EXPECT_TRUE(printed.ends_with(" Warn too late\n")) << printed;
  EXPECT_EQ(printed.find("setup"), std::string::npos) << printed;
  EXPECT_EQ(messages_in(dir.path() / "log.bin"),
            (std::vector<std::string>{"old 1", "old 2", "setup 1", "setup 2", "setup 3", "after"}));
  // The snapshot lists the newest record first, the reverse of the file, and joins the old records
  // with the held ones. "after" was handled later and arrives as a single update.
  EXPECT_EQ(updates_in(view_rx),
            (std::vector<std::string>{"R:setup 1", "R:setup 2", "R:setup 3",
                                      "S:setup 3,setup 2,setup 1,old 2,old 1,", "R:after"}));
}

TEST(LogThread, CloseRefusesNewItemsButDrainsQueuedOnes) {
  testing::TempDir dir;
  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  // All three commands are queued before the thread exists, so their order does not depend on
  // timing.
  ASSERT_EQ(tx.try_send(record_command("before")), SendStatus::Sent);
  ASSERT_EQ(tx.try_send(LogCommand{LogCommand::Close{}}), SendStatus::Sent);
  ASSERT_EQ(tx.try_send(record_command("queued behind close")), SendStatus::Sent);
  // The thread ends once the queue is drained, although a sender is still held.
  LogThreadHandle thread =
      start_log_thread({std::move(rx), std::move(view_tx), dir.path(), true}).value();
  EXPECT_TRUE(thread.join().ok());
  EXPECT_EQ(tx.try_send(record_command("refused")), SendStatus::Closed);
  EXPECT_EQ(messages_in(dir.path() / "log.bin"),
            (std::vector<std::string>{"before", "queued behind close"}));
}

// Another program takes log.bin's lock in the middle of a run and holds it for good, as one
// stopped in the middle of a write does.
TEST(LogThread, ALockHeldForGoodCostsTheEndOfTheRunOneWait) {
  testing::TempDir dir;
  const auto log = dir.path() / "log.bin";
  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogThreadHandle thread =
      start_log_thread({std::move(rx), std::move(view_tx), dir.path(), true}).value();
  ASSERT_TRUE(tx.send_blocking(record_command("before")));
  const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code unknown;
  // The file may not exist yet. file_size then sets the error code and returns the largest value,
  // which would end the loop; testing the code afterwards keeps it waiting.
  while (std::filesystem::file_size(log, unknown) <= testing::header().size() || unknown) {
    ASSERT_LT(std::chrono::steady_clock::now(), written);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto other = platform::File::open_read(log);
  ASSERT_TRUE(other.ok());
  // Getting the lock also shows that the thread does not keep it between writes.
  ASSERT_TRUE(other->try_lock().value());

  testing::StdoutCapture out;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(tx.send_blocking(record_command("held")));
  ASSERT_TRUE(tx.send_blocking(LogCommand{LogCommand::Close{}}));
  // Joining on another thread lets the test give up waiting. The time allowed is one lock wait
  // plus three seconds, not one wait for each of the 50 records.
  auto joined = std::async(std::launch::async, [&] { return thread.join(); });
  const bool ended =
      joined.wait_for(kLogLockWait + std::chrono::seconds(3)) == std::future_status::ready;
  if (!ended) {
    // Without the lock the thread can finish; otherwise joined.get() below could block the whole
    // test run.
    ASSERT_TRUE(other->unlock().ok());
  }
  const Status result = joined.get();
  const std::string printed = out.finish();
  EXPECT_TRUE(ended) << "the thread waited for the lock for every record";
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full_form(), "等待日志文件锁超时");
  EXPECT_TRUE(printed.starts_with("无法写入日志\n等待日志文件锁超时\n")) << printed;
  EXPECT_EQ(messages_in(log), (std::vector<std::string>{"before"}));
}

// With the address space capped just above what the process uses, no thread stack fits.
void cap_address_space() {
  // The first number in statm is the total program size in pages. The cap leaves 4 MiB above it.
  // The hard limit is lowered too, which an ordinary process cannot undo, so call this only in a
  // process about to end.
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  const rlim_t used = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlimit cap{used + (4 << 20), used + (4 << 20)};
  setrlimit(RLIMIT_AS, &cap);
}

// Ends the process with 0 when the log thread fails to start with EAGAIN, printing the error.
[[noreturn]] void start_without_room() {
  testing::TempDir dir;
  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  // The queues and the directory are made first, while memory can still be had.
  cap_address_space();
  Result<LogThreadHandle> thread =
      start_log_thread({std::move(rx), std::move(view_tx), dir.path(), true});
  // Exit code 3 means the thread did start, 4 that it failed with another error. _Exit flushes no
  // streams, but stderr is unbuffered, so the text still gets out.
  if (thread) std::_Exit(3);
  std::fputs(thread.error().full_form().c_str(), stderr);
  std::_Exit(thread.error().os_code() == EAGAIN ? 0 : 4);
}

TEST(LogThreadDeathTest, AThreadThatCannotStartIsAnErrorWithTheSystemText) {
  // EXPECT_EXIT runs the statement in a child process, so the cap does not touch the other tests.
  // The pattern covers all of its stderr; 11 is EAGAIN on Linux.
  EXPECT_EXIT(start_without_room(), ::testing::ExitedWithCode(0),
              "^Resource temporarily unavailable \\(os error 11\\)$");
}

// A file size limit makes writes fail part-way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // This comes before the limit: by default SIGXFSZ kills the process, but when it is ignored
    // the write fails with EFBIG instead.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    // Only the soft limit is lowered, so the destructor may raise it again.
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    // The limit goes first, so that no write can meet it once the old handler is back.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(LogThread, AFailedWriteIsRetriedAfterTheFileIsCutBack) {
  testing::TempDir dir;
  const auto log = dir.path() / "log.bin";
  auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogThreadHandle thread =
      start_log_thread({std::move(rx), std::move(view_tx), dir.path(), true}).value();
  ASSERT_TRUE(tx.send_blocking(record_command("first")));
  // Every record is forwarded before it is written; "sync" arriving means "first" is done.
  auto wait_for = [&](const std::string& message) {
    for (;;) {
      auto u = view_rx.recv_blocking();
      // A failed ASSERT leaves only this lambda, not the test.
      ASSERT_TRUE(u.has_value());
      auto* r = std::get_if<LogViewUpdate::Record>(&u->item);
      if (r && r->record.message.str() == message) return;
    }
  };
  ASSERT_TRUE(tx.send_blocking(record_command("sync")));
  wait_for("sync");
  EXPECT_TRUE(thread_named("tarvo-log"));
  ASSERT_TRUE(tx.send_blocking(record_command("marker")));
  wait_for("marker");
  const auto good_size = std::filesystem::file_size(log);

  std::string printed;
  {
    testing::StdoutCapture out;
    // The extra 1000 bytes let in part of the 5000-byte record but not all of it. The limit holds
    // for each file the process writes, the captured output included; its three failures take 3 *
    // 48 = 144 bytes.
    FileSizeLimit limit(good_size + 1000);
    ASSERT_TRUE(tx.send_blocking(record_command(std::string(5000, 'L'))));
    ASSERT_TRUE(tx.send_blocking(record_command("while full")));
    // Each record's write fails in turn, the long one still first; the third failure line
    // means the thread is idle again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto failures = [&] {
      const std::string so_far = out.peek();
      std::size_t n = 0;
      for (auto p = so_far.find("无法写入日志"); p != std::string::npos;
           p = so_far.find("无法写入日志", p + 1))
        ++n;
      return n;
    };
    ASSERT_TRUE(tx.send_blocking(record_command("still full")));
    // The deadline turns a missing failure line into a failed comparison below instead of a hang.
    while (failures() < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    printed = out.finish();
  }
  EXPECT_EQ(printed, std::string("无法写入日志\nFile too large (os error 27)\n") +
                         "无法写入日志\nFile too large (os error 27)\n" +
                         "无法写入日志\nFile too large (os error 27)\n");
  // Part of the long record reached the file before the write failed.
  EXPECT_GT(std::filesystem::file_size(log), good_size);

  // The limit ended with the block above. This record prompts the next try, which first removes
  // the partial record and then writes the waiting ones in order.
  ASSERT_TRUE(tx.send_blocking(record_command("room again")));
  ASSERT_TRUE(tx.send_blocking(LogCommand{LogCommand::Close{}}));
  EXPECT_TRUE(thread.join().ok());
  EXPECT_EQ(messages_in(log),
            (std::vector<std::string>{"first", "sync", "marker", std::string(5000, 'L'),
                                      "while full", "still full", "room again"}));
}

}  // namespace
}  // namespace tarvo
