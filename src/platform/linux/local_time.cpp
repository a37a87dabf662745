/*
 * Gives the local offset in seconds east of UTC at that instant, 7200 for UTC+2, or nothing when
 * conversion fails.
 */
#include "platform/local_time.h"

#include <ctime>

namespace tarvo::platform {

std::optional<long> local_utc_offset(std::chrono::system_clock::time_point utc) {
  const std::time_t t = std::chrono::system_clock::to_time_t(utc);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  return local.tm_gmtoff;
}

}  // namespace tarvo::platform
