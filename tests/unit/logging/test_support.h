#pragma once

#include "support/file_contents.h"
#include "support/temp_dir.h"

#include "core/encoding.h"
#include "logging/log_record.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvo::testing {

using test_support::TempDir;

// Sends standard output (descriptor 1) to a file until `finish`.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string finish();
  // What has been written so far.
  std::string peek() const;

 private:
  int saved_ = -1;
  TempDir dir_;
};

using test_support::read_file_bytes;
using test_support::write_file_bytes;

LogRecord make_record(std::string message, LogLevel level = LogLevel::Info,
                      std::string detail = "");
// A record whose encoded form is exactly `encoded_size` bytes.
LogRecord record_of_size(std::size_t encoded_size, const std::string& tag);
encoding::Bytes encode(const LogRecord& record);
encoding::Bytes header();

}  // namespace tarvo::testing
