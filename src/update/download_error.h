#pragma once

// The update transfers' own failures, carried inside an AppError so that the retry policy can
// tell them apart from the HTTP client's.

#include "core/app_error.h"

#include <cstdint>
#include <optional>

namespace tarvo::update {

enum class DownloadError : std::uint8_t {
  ResumeRefused = 1,  // "服务器无法继续提供同一文件的剩余内容"
  Truncated,          // "传输提前结束"
  ResponseTooLarge,   // "响应内容过大"
};

const char* download_error_text(DownloadError error);
AppError download_error(DownloadError error);
// The DownloadError that `error` is, under any number of contexts.
std::optional<DownloadError> download_error_of(const AppError& error);

}  // namespace tarvo::update
