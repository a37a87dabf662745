#include "logging/log_file.h"

#include "logging/log.h"
#include "logging/log_codec.h"

#include <utility>

namespace tarvo {
namespace {

std::span<const std::uint8_t> header_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(kLogFileHeader.data()), kLogFileHeader.size()};
}

// Closes the temporary file before deleting it: some systems refuse to delete open files.
void discard(platform::TempFile&& temp) {
  { platform::File closing = std::move(temp.file); }
  (void)platform::remove_file(temp.path);
}

// Reads the locked file's whole records and cuts off anything damaged after them (all of it
// when the header is damaged); the position is then at their end.
Result<DecodedLogFile> take_whole_records(platform::File& file) {
  auto data = file.read_prefix(kMaxLogFileBytes);
  if (!data) return std::move(data).error();
  DecodedLogFile decoded = decode_log_file(*data);
  if (!decoded.header_ok) {
    if (Status s = file.seek(0); !s) return std::move(s).error();
    if (Status s = file.write_all(header_bytes()); !s) return std::move(s).error();
  }
  auto size = file.size();
  if (!size) return std::move(size).error();
  if (*size != decoded.good_end) {
    if (Status s = file.set_size(decoded.good_end); !s) return std::move(s).error();
  }
  if (Status s = file.seek(decoded.good_end); !s) return std::move(s).error();
  return decoded;
}

}  // namespace

LogFile::LogFile(std::filesystem::path dir, Sender<LogViewUpdate> view)
    : dir_(std::move(dir)), view_(std::move(view)) {}

// Opens log.bin and locks it. Another program may have moved a compacted file into its name
// meanwhile: the lock counts only on the file that the name still leads to. Every file the name
// leads to is waited for until the one `deadline`.
Result<platform::File> LogFile::open_locked(const std::filesystem::path& path, Create create,
                                            std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto file = create == Create::Yes ? platform::File::open_or_create(path)
                                      : platform::File::open_existing(path);
    if (!file) return std::move(file).error();
    // Whoever may open the file may take its lock and hold this program's records back. Another
    // user's file, in a folder shared with them, keeps the mode they gave it and is used as it is.
    (void)file->restrict_to_owner();
    if (Status s = take_lock(*file, deadline); !s) return std::move(s).error();
    auto here = file->is_at(path);
    if (!here) return std::move(here).error();
    if (*here) return std::move(*file);
  }
}

std::chrono::steady_clock::time_point LogFile::lock_deadline() const {
  const auto now = std::chrono::steady_clock::now();
  return lock_timed_out_ ? now : now + kLogLockWait;
}

Status LogFile::take_lock(platform::File& file, std::chrono::steady_clock::time_point deadline) {
  auto locked = file.lock_until(deadline);
  if (!locked) return std::move(locked).error();
  lock_timed_out_ = !*locked;
  if (lock_timed_out_) return AppError::io(IoKind::TimedOut, "等待日志文件锁超时");
  return {};
}

void LogFile::keep(LogRecord record) {
  if (ring_.size() == kKeptLogRecords) ring_.pop_front();
  ring_.push_back(std::move(record));
  send_view(LogViewUpdate{LogViewUpdate::Record{ring_.back()}});
  pending_ = std::min(pending_ + 1, ring_.size());
}

Status LogFile::open() {
  // Only log.bin's own, and only those that no process holds, were left by a killed run.
  platform::remove_temp_entries(dir_, platform::temp_file_prefix(kLogFileName));
  return finish_open();
}

// A time-out (a lock held too long) is what it is at an append: the records stay pending, and
// the next write tries again. Anything else is a file that cannot be opened, which leaves file
// logging off for the run.
Status LogFile::finish_open() {
  Status opened = open_file();
  if (opened) return {};
  if (opened.error().io_kind() == IoKind::TimedOut) {
    if (state_ == LogFileState::Disabled) state_ = LogFileState::Opening;
    return opened;
  }
  if (state_ == LogFileState::Opening) state_ = LogFileState::Disabled;
  log_message(LogLevel::Error, "无法启用日志文件", opened.error().full_form(), "src\\logging\\mod",
              113);
  return {};
}

Status LogFile::open_file() {
  std::filesystem::path path = dir_ / kLogFileName;
  auto file = open_locked(path, Create::Yes, lock_deadline());
  if (!file) return std::move(file).error();
  auto decoded = take_whole_records(*file);
  if (!decoded) return std::move(decoded).error();

  // Records already in an enabled file are among the file's own; only pending ones are new.
  const std::size_t counter = decoded->records.size();
  std::deque<LogRecord> ring(std::make_move_iterator(decoded->records.begin()),
                             std::make_move_iterator(decoded->records.end()));
  ring.insert(ring.end(), ring_.end() - static_cast<std::ptrdiff_t>(pending_), ring_.end());
  while (ring.size() > kKeptLogRecords) ring.pop_front();
  ring_ = std::move(ring);

  file_ = std::move(*file);
  state_ = LogFileState::Open;
  path_ = std::move(path);
  size_ = decoded->good_end;
  counter_ = counter;

  send_view(LogViewUpdate{LogViewUpdate::Snapshot{{ring_.rbegin(), ring_.rend()}}});
  Status written = write_pending();
  release_file();
  return written;
}

Status LogFile::append() {
  if (state_ == LogFileState::Disabled || pending_ == 0) return {};
  if (state_ == LogFileState::Opening) return finish_open();
  if (Status held = hold_file(); !held) return held;
  Status written = write_pending();
  release_file();
  return written;
}

// Locks the file, reopening it after a failed write or when another program moved a compacted
// file into its name, and takes in what others wrote since. Cuts off whatever part of a failed
// write reached the file; never creates a headerless file.
Status LogFile::hold_file() {
  // One time limit for the held file and the one that took its name meanwhile: a lock held
  // through both costs one wait.
  const auto deadline = lock_deadline();
  if (state_ == LogFileState::Open) {
    // An open file state always has its file.
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
    platform::File& file = *file_;
    if (Status s = take_lock(file, deadline); !s) return s;
    auto here = file.is_at(path_);
    if (!here) {
      (void)file.unlock();
      return std::move(here).error();
    }
    if (!*here) {
      state_ = LogFileState::Closed;
      file_.reset();
    }
  }
  if (state_ == LogFileState::Closed) {
    auto file = open_locked(path_, Create::No, deadline);
    if (!file) return std::move(file).error();
    file_ = std::move(*file);
    state_ = LogFileState::Open;
  }
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access): open now
  platform::File& file = *file_;
  Status synced = [&]() -> Status {
    auto size = file.size();
    if (!size) return std::move(size).error();
    if (*size != size_) {
      auto decoded = take_whole_records(file);
      if (!decoded) return std::move(decoded).error();
      size_ = decoded->good_end;
      counter_ = decoded->records.size();
    }
    return file.seek(size_);
  }();
  if (!synced) {
    state_ = LogFileState::Closed;
    file_.reset();
  }
  return synced;
}

void LogFile::release_file() {
  if (state_ == LogFileState::Open && file_) (void)file_->unlock();
}

Status LogFile::write_pending() {
  while (pending_ > 0) {
    const LogRecord& record = ring_[ring_.size() - pending_];
    auto bytes = encode_log_record(record);
    if (!bytes) return std::move(bytes).error();
    if (size_ + bytes->size() > kMaxLogFileBytes || counter_ >= kMaxLogFileRecords)
      return compact();
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access): held by the caller
    if (Status s = file_->write_all(*bytes); !s) {
      state_ = LogFileState::Closed;
      file_.reset();
      return s;
    }
    size_ += bytes->size();
    ++counter_;
    --pending_;
  }
  return {};
}

// Rewrites the file from the newest records, as many as the ring holds and fit in half the limit:
// the file's own, which another program may have written, then the pending ones.
Status LogFile::compact() {
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access): held by the caller
  auto data = file_->read_prefix(kMaxLogFileBytes);
  if (!data) return std::move(data).error();
  DecodedLogFile in_file = decode_log_file(*data);
  std::vector<const LogRecord*> records;  // oldest first
  records.reserve(in_file.records.size() + pending_);
  for (const LogRecord& r : in_file.records) records.push_back(&r);
  for (auto it = ring_.end() - static_cast<std::ptrdiff_t>(pending_); it != ring_.end(); ++it)
    records.push_back(&*it);

  std::vector<encoding::Bytes> kept;  // newest first
  std::uint64_t total = kLogFileHeader.size();
  for (auto it = records.rbegin(); it != records.rend() && kept.size() < kKeptLogRecords; ++it) {
    auto bytes = encode_log_record(**it);
    if (!bytes) return std::move(bytes).error();
    if (total + bytes->size() > kCompactedLogFileBytes) break;
    total += bytes->size();
    kept.push_back(std::move(*bytes));
  }
  encoding::Bytes content(header_bytes().begin(), header_bytes().end());
  content.reserve(total);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    content.insert(content.end(), it->begin(), it->end());

  // Locked from its making, so the new file is held from the moment it takes the name.
  auto temp = platform::create_temp_file(path_);
  if (!temp) return std::move(temp).error();
  Status written = temp->file.write_all(content);
  if (written) written = temp->file.sync();
  if (!written) {
    discard(std::move(*temp));
    return written;
  }
  // Where the system allows, the old file stays locked until the new one has its name, so that
  // no other program writes a record into it meanwhile.
  if (!platform::kReplacesOpenFiles) {
    state_ = LogFileState::Closed;
    file_.reset();
  }
  if (Status moved = platform::replace_file(temp->path, path_); !moved) {
    state_ = LogFileState::Closed;
    file_.reset();
    discard(std::move(*temp));
    return moved;
  }
  file_ = std::move(temp->file);
  state_ = LogFileState::Open;
  size_ = total;
  counter_ = kept.size();
  pending_ = 0;
  return {};
}

void LogFile::send_view(LogViewUpdate update) { (void)view_.try_send(std::move(update)); }

}  // namespace tarvo
