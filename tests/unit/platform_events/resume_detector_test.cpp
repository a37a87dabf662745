/*
 * Checks how a resume from sleep is noticed: by a loop that reads the suspended time, and by a
 * watch that listens to logind on a private bus or polls the clocks when logind cannot be had. The
 * callbacks may run on other threads, so they only write into logs guarded by a mutex, and the
 * test bodies wait on those logs with a time limit. Each log is declared before the watch or
 * detector that refers to it, so it is destroyed after it. The last test compares the kernel's
 * count of context switches before and after an idle stretch.
 */
#include "platform/linux/resume_detector.h"
#include "platform/power_broadcast.h"
#include "private_bus.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::platform {
namespace {

using namespace std::chrono_literals;

struct ResumeLog {
  void hit(std::uint32_t type = kPowerResumeAutomatic) {
    std::lock_guard lock(mutex);
    types.push_back(type);
    cv.notify_all();
  }
  // True as soon as at least n resumes are logged, false after the full limit. Exactly n is
  // therefore shown by a wait for n that succeeds followed by a wait for n + 1 that runs out.
  bool wait_for_count(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return types.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return types.size();
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::uint32_t> types;
};

// The way a watch reported, and the thread it reported from.
struct SourceLog {
  // Runs on the thread that reports, so gettid() yields that thread's id and not the test's; the
  // idle test later looks up its switches by that id.
  void set(const ResumeSource& s) {
    std::lock_guard lock(mutex);
    source = s;
    thread = ::gettid();
    ++reports;
    cv.notify_all();
  }
  std::optional<ResumeSource> wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // The outcome of the wait is not needed: after a timeout the optional is still empty, and the
    // caller checks that.
    cv.wait_for(lock, limit, [&] { return source.has_value(); });
    return source;
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::optional<ResumeSource> source;
  pid_t thread = 0;
  // Counted separately because a second report would overwrite the source and otherwise go
  // unnoticed.
  int reports = 0;
};

// Both logs are captured by reference and have to outlive the returned watch. Errors passed to the
// second callback are dropped, so a test sees a failure only through the start result or the logs.
Result<PowerBroadcastWatch> start_watch(ResumeLog& resumes, SourceLog& sources) {
  return PowerBroadcastWatch::start([&](std::uint32_t type) { resumes.hit(type); },
                                    [](const AppError&) {},
                                    [&](const ResumeSource& s) { sources.set(s); });
}

// The thread's wake-ups so far: how often it gave up the processor to wait.
long voluntary_switches(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line, which contains the
    // same words. The label is 24 characters long, and stol skips the blank space before the
    // number.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  // Reached when the thread has ended, as its status file then cannot be opened, or when the line
  // is absent.
  return -1;
}

// The threads of this process with the given name.
std::vector<pid_t> threads_named(const std::string& name) {
  std::vector<pid_t> found;
  // Each entry under task is a directory named by a thread id, and its comm file holds the
  // thread's name.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

void run_detector(linux_detail::ResumeDetector& detector, const std::function<void()>& body) {
  std::thread thread([&] { detector.run(); });
  body();
  // The stop has to come before the join, since run() returns only once it has been told to stop.
  detector.stop();
  thread.join();
}

TEST(ResumeDetector, ReportsOnlyAJumpOfTheSuspendedTimeBeyondTheThreshold) {
  // Atomic because the detector's thread reads it while the test body changes it.
  std::atomic<std::int64_t> suspended_ms{1000};
  ResumeLog log;
  auto suspended = [&] { return std::chrono::milliseconds(suspended_ms.load()); };
  linux_detail::ResumeDetector detector(suspended, 5ms, 1s, [&] { log.hit(); });
  // With a reading every 5 ms, a wait of 100 ms spans many readings, so silence means that
  // readings were taken and judged too small.
  run_detector(detector, [&] {
    suspended_ms += 400;  // below the threshold
    EXPECT_FALSE(log.wait_for_count(1, 100ms));
    suspended_ms += 400;  // together above it, but never in one reading
    EXPECT_FALSE(log.wait_for_count(1, 100ms));
    // One addition takes the value from 1800 to 4800 ms, so a single reading sees a jump of 3000
    // ms against a threshold of 1000 ms.
    suspended_ms += 3000;
    EXPECT_TRUE(log.wait_for_count(1, 2s));
    EXPECT_FALSE(log.wait_for_count(2, 100ms)) << "one jump is one resume";
    suspended_ms += 60000;
    EXPECT_TRUE(log.wait_for_count(2, 2s));
  });
}

// The interval is an hour, so the test ends within its second only if stop() interrupts the wait
// between readings.
TEST(ResumeDetector, StopsWithoutWaitingForTheNextReading) {
  ResumeLog log;
  const auto begin = std::chrono::steady_clock::now();
  linux_detail::ResumeDetector detector(linux_detail::system_suspended_time, 1h, 1s,
                                        [&] { log.hit(); });
  run_detector(detector, [] { std::this_thread::sleep_for(50ms); });
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_EQ(log.count(), 0u);

  linux_detail::ResumeDetector stopped_first(linux_detail::system_suspended_time, 1h, 1s,
                                             [&] { log.hit(); });
  stopped_first.stop();
  // Runs on the test's own thread with nobody left to stop it, so the earlier stop() is the only
  // thing that lets it return.
  stopped_first.run();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << "a stop before the run is kept";
}

TEST(PowerBroadcastWatch, ReportsLogindsWakeUpsAsTheAutomaticResume) {
  test::PrivateBus bus(test::PrivateBus::Kind::System);
  ASSERT_EQ(bus.failure(), "");
  test::FakeLogind logind(bus.address());
  test::FakeLogind impostor(bus.address());
  ASSERT_TRUE(logind.connected() && impostor.connected());
  // Both fakes are connected to the bus, but only this one owns the name; the impostor can send
  // the same signal without being its owner.
  ASSERT_TRUE(logind.own_name());

  ResumeLog resumes;
  SourceLog sources;
  auto watch = start_watch(resumes, sources);
  ASSERT_TRUE(watch.ok());
  // The signals below are sent only after the watch has reported, because a D-Bus signal is not
  // kept for a listener that subscribes later.
  const auto source = sources.wait(5s);
  ASSERT_TRUE(source.has_value());
  EXPECT_FALSE(source->polls) << source->detail;

  // The signal's argument is true before the sleep and false after it, so only false may count as
  // a resume.
  logind.prepare_for_sleep(true);
  EXPECT_FALSE(resumes.wait_for_count(1, 300ms)) << "going to sleep is no resume";
  impostor.prepare_for_sleep(false);
  EXPECT_FALSE(resumes.wait_for_count(1, 300ms)) << "only logind's own signal counts";
  logind.prepare_for_sleep(false);
  EXPECT_TRUE(resumes.wait_for_count(1, 2s));
  logind.prepare_for_sleep(true);
  logind.prepare_for_sleep(false);
  EXPECT_TRUE(resumes.wait_for_count(2, 2s));
  EXPECT_FALSE(resumes.wait_for_count(3, 300ms));
  EXPECT_EQ(resumes.types,
            (std::vector<std::uint32_t>{kPowerResumeAutomatic, kPowerResumeAutomatic}));
  EXPECT_EQ(sources.reports, 1);
}

// One way for logind to be out of reach: without a bus the address points at a socket that does
// not exist, with one the bus runs but the name has no owner. The reason is a part of the text the
// watch must give.
struct FallbackCase {
  const char* name;
  bool bus;
  const char* reason;
};

TEST(PowerBroadcastWatch, PollsTheClocksWhereLogindCannotBeHad) {
  const std::vector<FallbackCase> cases = {
      {"no system bus", false, "cannot connect to the system bus"},
      {"nobody owns org.freedesktop.login1", true, "logind is not on the system bus"},
  };
  for (const auto& c : cases) {
    std::optional<test::PrivateBus> bus;
    if (c.bus) {
      bus.emplace(test::PrivateBus::Kind::System);
      ASSERT_EQ(bus->failure(), "") << c.name;
    } else {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-test-bus", 1);
    }
    ResumeLog resumes;
    SourceLog sources;
    const auto begin = std::chrono::steady_clock::now();
    {
      auto watch = start_watch(resumes, sources);
      ASSERT_TRUE(watch.ok()) << c.name;
      const auto source = sources.wait(5s);
      ASSERT_TRUE(source.has_value()) << c.name;
      EXPECT_TRUE(source->polls) << c.name;
      EXPECT_NE(source->detail.find("CLOCK_BOOTTIME"), std::string::npos) << source->detail;
      EXPECT_NE(source->detail.find(c.reason), std::string::npos) << source->detail;
    }
    // Taken after the inner block has destroyed the watch, so the two seconds cover starting,
    // reporting and stopping together.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s) << c.name << ": waited for a reading";
    EXPECT_EQ(sources.reports, 1) << c.name;
    EXPECT_EQ(resumes.count(), 0u) << c.name;
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

// Runs a listening and a polling watch side by side in one process and compares their context
// switches over the same idle stretch.
TEST(PowerBroadcastWatch, ListeningToLogindNeverWakesWhileIdle) {
  test::PrivateBus bus(test::PrivateBus::Kind::System);
  ASSERT_EQ(bus.failure(), "");
  test::FakeLogind logind(bus.address());
  ASSERT_TRUE(logind.connected() && logind.own_name());
  ResumeLog resumes;
  SourceLog listening;
  auto signal_watch = start_watch(resumes, listening);
  // The first watch has to settle on its source before the bus address is changed for the second
  // one.
  ASSERT_TRUE(listening.wait(5s).has_value());

  // The poll beside it shows that the measurement sees a wake-up.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-test-bus", 1);
  SourceLog polling;
  auto poll_watch = start_watch(resumes, polling);
  ASSERT_TRUE(polling.wait(5s).has_value());
  ASSERT_TRUE(polling.source->polls);

  // GDBus handles its connections on a worker thread with this name, so a wake-up there would not
  // show in the count of the watch's own thread.
  std::vector<pid_t> bus_threads = threads_named("gdbus");
  ASSERT_FALSE(bus_threads.empty());
  // Lets the work of starting up die down before the first counts are taken.
  std::this_thread::sleep_for(200ms);
  const long signal_before = voluntary_switches(listening.thread);
  const long poll_before = voluntary_switches(polling.thread);
  std::vector<long> bus_before;
  for (pid_t t : bus_threads) bus_before.push_back(voluntary_switches(t));

  // Has to be longer than the interval between two polls, or the polling thread's count would not
  // rise.
  std::this_thread::sleep_for(5500ms);
  EXPECT_EQ(voluntary_switches(listening.thread), signal_before);
  EXPECT_GT(voluntary_switches(polling.thread), poll_before);
  for (std::size_t i = 0; i < bus_threads.size(); ++i) {
    EXPECT_EQ(voluntary_switches(bus_threads[i]), bus_before[i]) << "GDBus's own thread";
  }
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace tarvo::platform
