/*
 * Packs a DownloadError into the category number of an AppError and unpacks it again, so that a
 * transfer failure travels as an ordinary error and can still be recognised.
 */
#include "update/download_error.h"

namespace tarvo::update {
namespace {

// The top byte tags the category as this module's and the low 24 bits hold the enum value:
// Truncated is 2, so its category is 0x02000002.
constexpr std::uint32_t kModule = 0x02000000;
constexpr std::uint32_t kModuleMask = 0xFF000000;

}  // namespace

const char* download_error_text(DownloadError error) {
  switch (error) {
    case DownloadError::ResumeRefused: return "服务器无法继续提供同一文件的剩余内容";
    case DownloadError::Truncated: return "传输提前结束";
    case DownloadError::ResponseTooLarge: return "响应内容过大";
  }
  return "";
}

AppError download_error(DownloadError error) {
  return AppError::message(download_error_text(error))
      .with_category(kModule | static_cast<std::uint32_t>(error));
}

std::optional<DownloadError> download_error_of(const AppError& error) {
  const std::uint32_t category = error.category();
  if ((category & kModuleMask) != kModule) return std::nullopt;
  const std::uint32_t value = category & ~kModuleMask;
  // The bounds are the first and last enumerators and must follow the enum when it grows. A tagged
  // 0 or 4 gives nullopt.
  if (value < static_cast<std::uint32_t>(DownloadError::ResumeRefused) ||
      value > static_cast<std::uint32_t>(DownloadError::ResponseTooLarge))
    return std::nullopt;
  return static_cast<DownloadError>(value);
}

}  // namespace tarvo::update
