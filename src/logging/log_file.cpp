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

}  // namespace

LogFile::LogFile(std::filesystem::path dir, Sender<LogViewUpdate> view)
    : dir_(std::move(dir)), view_(std::move(view)) {}

void LogFile::keep(LogRecord record) {
  if (ring_.size() == kKeptLogRecords) ring_.pop_front();
  ring_.push_back(std::move(record));
  send_view(LogViewUpdate{LogViewUpdate::Record{ring_.back()}});
  pending_ = std::min(pending_ + 1, ring_.size());
}

void LogFile::open() {
  if (Status opened = open_file(); !opened)
    log_message(LogLevel::Error, "无法启用日志文件", opened.error().full_form(),
                "src\\logging\\mod", 113);
}

Status LogFile::open_file() {
  // Only this thread makes log.bin's temporary files: any found now were left by a killed run.
  platform::remove_temp_entries(dir_, platform::temp_file_prefix(kLogFileName));
  std::filesystem::path path = dir_ / kLogFileName;
  auto file = platform::File::open_or_create(path);
  if (!file) return std::move(file).error();
  auto data = file->read_prefix(kMaxLogFileBytes);
  if (!data) return std::move(data).error();
  DecodedLogFile decoded = decode_log_file(*data);
  if (!decoded.header_ok) {
    if (Status s = file->seek(0); !s) return s;
    if (Status s = file->write_all(header_bytes()); !s) return s;
  }
  auto size = file->size();
  if (!size) return std::move(size).error();
  if (*size != decoded.good_end) {
    if (Status s = file->set_size(decoded.good_end); !s) return s;
  }
  if (Status s = file->seek(decoded.good_end); !s) return s;

  // Records already in an enabled file are among the file's own; only pending ones are new.
  const std::size_t counter = decoded.records.size();
  std::deque<LogRecord> ring(std::make_move_iterator(decoded.records.begin()),
                             std::make_move_iterator(decoded.records.end()));
  ring.insert(ring.end(), ring_.end() - static_cast<std::ptrdiff_t>(pending_), ring_.end());
  while (ring.size() > kKeptLogRecords) ring.pop_front();
  ring_ = std::move(ring);

  file_ = std::move(*file);
  state_ = LogFileState::Open;
  path_ = std::move(path);
  size_ = decoded.good_end;
  counter_ = counter;

  send_view(LogViewUpdate{LogViewUpdate::Snapshot{{ring_.rbegin(), ring_.rend()}}});
  return append();
}

Status LogFile::append() {
  while (state_ != LogFileState::Disabled && pending_ > 0) {
    const LogRecord& record = ring_[ring_.size() - pending_];
    auto bytes = encode_log_record(record);
    if (!bytes) return std::move(bytes).error();
    if (size_ + bytes->size() > kMaxLogFileBytes || counter_ >= kMaxLogFileRecords)
      return compact();
    if (state_ == LogFileState::Closed) {
      if (Status s = reopen(); !s) return s;
    }
    // An open file state always has its file.
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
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

// Cuts off whatever part of a failed write reached the file; never creates a headerless file.
Status LogFile::reopen() {
  auto file = platform::File::open_write(path_);
  if (!file) return std::move(file).error();
  if (Status s = file->set_size(size_); !s) return s;
  if (Status s = file->seek(size_); !s) return s;
  file_ = std::move(*file);
  state_ = LogFileState::Open;
  return {};
}

// Rewrites the file from the newest records in memory, as many as fit in half the limit.
Status LogFile::compact() {
  std::vector<encoding::Bytes> kept;  // newest first
  std::uint64_t total = kLogFileHeader.size();
  for (auto it = ring_.rbegin(); it != ring_.rend(); ++it) {
    auto bytes = encode_log_record(*it);
    if (!bytes) return std::move(bytes).error();
    if (total + bytes->size() > kCompactedLogFileBytes) break;
    total += bytes->size();
    kept.push_back(std::move(*bytes));
  }
  encoding::Bytes content(header_bytes().begin(), header_bytes().end());
  content.reserve(total);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    content.insert(content.end(), it->begin(), it->end());

  auto temp = platform::create_temp_file(path_);
  if (!temp) return std::move(temp).error();
  Status written = temp->file.write_all(content);
  if (written) written = temp->file.sync();
  if (!written) {
    discard(std::move(*temp));
    return written;
  }
  state_ = LogFileState::Closed;
  file_.reset();
  if (Status moved = platform::replace_file(temp->path, path_); !moved) {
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
