#include "logging/log.h"
#include "logging/log_file.h"
#include "logging/log_thread.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace tarvo {
namespace {

std::filesystem::path fresh_dir() {
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() / ("tarvo-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(p);
  return p;
}

// Four threads log while a running log thread writes to log.bin; what the queue cannot take
// at once goes to the console (redirect stdout to /dev/null when running this).
struct RunningLog {
  RunningLog() : dir(fresh_dir()) {
    auto [tx, rx] = make_queue<LogCommand>(kLogQueueCapacity);
    auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
    (void)install_log_sender(tx.downgrade());
    sender.emplace(std::move(tx));
    thread.emplace(start_log_thread({std::move(rx), std::move(view_tx), dir, true}).value());
  }
  std::filesystem::path dir;
  std::optional<Sender<LogCommand>> sender;
  std::optional<LogThreadHandle> thread;
};

void BM_LogMessageFromFourThreads(benchmark::State& state) {
  static RunningLog* const log = new RunningLog;
  benchmark::DoNotOptimize(log);
  for (auto _ : state)
    log_message(LogLevel::Info, "已连接到校园网", "src\\app\\reconnect\\mod", 120);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMessageFromFourThreads)->Threads(4)->UseRealTime();

// One compaction from a full ring of the largest records: 46 + n x 262,246 bytes <= 2 MiB.
void BM_CompactionOfAFullRing(benchmark::State& state) {
  const auto dir = fresh_dir();
  auto [view_tx, view_rx] = make_queue<LogViewUpdate>(kUnbounded);
  LogFile file(dir, view_tx);
  if (!file.open().ok()) state.SkipWithError("open failed");
  const LogRecord big{SharedText("2026/3/7 09:05:02"),
                      LogLevel::Error,
                      SharedText(std::string(kMaxLogTextBytes, 'm')),
                      SharedText(std::string(kMaxLogTextBytes, 'd')),
                      SharedText("src\\bench"),
                      1,
                      SharedText("abcdef1")};
  for (int i = 0; i < 100; ++i) file.keep(big);
  // Sixteen of them pass 4 MiB, so this append compacts down to 7; eight more fill it again.
  if (!file.append().ok()) state.SkipWithError("append failed");
  for (auto _ : state) {
    state.PauseTiming();
    while (view_rx.try_recv()) {
    }
    // The ring is full; keeping one more makes it pending and the file asks for compaction.
    for (int i = 0; i < 8; ++i) {
      file.keep(big);
      if (!file.append().ok()) state.SkipWithError("append failed");
    }
    file.keep(big);
    state.ResumeTiming();
    if (!file.append().ok()) state.SkipWithError("compaction failed");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompactionOfAFullRing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarvo
