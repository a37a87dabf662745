#pragma once

#include "core/queue.h"
#include "core/result.h"
#include "logging/log_command.h"
#include "platform/file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>

namespace tarvo {

enum class LogFileState {
  Disabled,  // file logging not switched on
  // Switched on, but another program held the lock through the open: the next write opens the
  // file as the open would have.
  Opening,
  Open,
  Closed,  // switched on, but the handle went with a write failure; the next write reopens
};

inline constexpr const char* kLogFileName = "log.bin";
inline constexpr std::size_t kKeptLogRecords = 100;
inline constexpr std::uint64_t kMaxLogFileBytes = 4'194'304;
inline constexpr std::uint64_t kCompactedLogFileBytes = 2'097'152;
inline constexpr std::uint64_t kMaxLogFileRecords = 200;
// How long a write waits for log.bin's lock. Another program holds it for one append or one
// compaction (at most 2 MiB and a flush), far less than this. A lock held longer costs the end
// of a run one such wait, since the writes after it only try the lock: two of the three seconds
// the storage thread has to end are left for the storage work.
inline constexpr std::chrono::milliseconds kLogLockWait{1000};

// The log thread's records and log.bin: the newest records in memory, the ones not yet
// written, and the file they go to. Another program on the same directory may write log.bin
// too: every change of the file happens under its lock (platform::File::lock_until), after taking
// in what the other wrote. A lock that stays held costs records, which stay pending as after a
// failed write, never the program's time, and never the rest of the run, even at the open.
class LogFile {
 public:
  LogFile(std::filesystem::path dir, Sender<LogViewUpdate> view);

  // Keeps a new record, forwards it to the logs page and marks it for writing.
  void keep(LogRecord record);
  // Switches file logging on: takes the file's whole records, cuts off anything damaged and
  // writes what is pending. A file that cannot be opened is logged, not returned, and switches
  // nothing on. A lock held too long leaves file logging on and the open to the next write, and
  // is returned as append() returns it.
  Status open();
  // Writes the pending records, compacting the file when it is full; after an open that met a
  // held lock, opens the file first.
  Status append();

  LogFileState state() const { return state_; }
  std::size_t pending() const { return pending_; }

 private:
  Status finish_open();
  Status open_file();
  enum class Create { No, Yes };
  Result<platform::File> open_locked(const std::filesystem::path& path, Create create,
                                     std::chrono::steady_clock::time_point deadline);
  std::chrono::steady_clock::time_point lock_deadline() const;
  Status take_lock(platform::File& file, std::chrono::steady_clock::time_point deadline);
  Status hold_file();
  Status write_pending();
  void release_file();
  Status compact();
  void send_view(LogViewUpdate update);

  std::filesystem::path dir_;
  std::filesystem::path path_;
  LogFileState state_ = LogFileState::Disabled;
  std::optional<platform::File> file_;
  std::uint64_t size_ = 0;      // known to be good
  std::uint64_t counter_ = 0;   // records in the file
  std::deque<LogRecord> ring_;  // oldest first
  std::size_t pending_ = 0;     // newest records of the ring not yet in the file
  // Another program held the lock past the whole wait: until it is taken again, the writes
  // only try it, so that a lock held for good costs one wait, not one for each record.
  bool lock_timed_out_ = false;
  Sender<LogViewUpdate> view_;
};

}  // namespace tarvo
