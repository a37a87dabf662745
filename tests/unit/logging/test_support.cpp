/*
 * Captures standard output and builds log records for the logging tests. StdoutCapture points
 * descriptor 1 at a file in its own temporary directory, so it also catches output from other
 * threads; nothing else should redirect that descriptor meanwhile.
 */
#include "test_support.h"

#include "logging/log_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarvo::testing {

StdoutCapture::StdoutCapture() {
  // Text buffered earlier would otherwise land in the capture file.
  std::fflush(stdout);
  saved_ = ::dup(1);
  const int fd = ::open((dir_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ::close(fd);
}

// Restores standard output when a test leaves early. dir_ is destroyed after this body, so the
// file can still be read.
StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
  // A second call, such as the destructor's, does nothing and returns an empty string.
  if (saved_ < 0) return {};
  std::fflush(stdout);
  ::dup2(saved_, 1);
  ::close(saved_);
  saved_ = -1;
  const auto bytes = read_file_bytes(dir_.path() / "out");
  return std::string(bytes.begin(), bytes.end());
}

std::string StdoutCapture::peek() const {
  // This does not flush, so text still in the stdout buffer is not seen.
  const auto bytes = read_file_bytes(dir_.path() / "out");
  return std::string(bytes.begin(), bytes.end());
}

// The fixed time lets tests compare whole printed lines.
LogRecord make_record(std::string message, LogLevel level, std::string detail) {
  LogRecord r;
  r.time = SharedText("2026/3/7 09:05:02");
  r.level = level;
  r.message = SharedText(std::move(message));
  r.detail = SharedText(std::move(detail));
  r.source_file = SharedText("src\\test\\mod");
  r.source_line = 42;
  r.build_id = SharedText("abcdef1");
  return r;
}

LogRecord record_of_size(std::size_t encoded_size, const std::string& tag) {
  std::size_t len = encoded_size;
  for (;;) {
    LogRecord r = make_record(tag + std::string(len - tag.size(), 'x'));
    const std::size_t got = encode(r).size();
    if (got == encoded_size) return r;
    // Corrects the length by the error. If 200 letters encode to 260 bytes and 200 are wanted, the
    // next try uses 140. The wanted size has to leave room for the tag and the other fields.
    len = len + encoded_size - got;
  }
}

encoding::Bytes encode(const LogRecord& record) {
  auto bytes = encode_log_record(record);
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? std::move(bytes).value() : encoding::Bytes{};
}

encoding::Bytes header() { return encoding::Bytes(kLogFileHeader.begin(), kLogFileHeader.end()); }

}  // namespace tarvo::testing
