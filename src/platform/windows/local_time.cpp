/*
 * Works out how far local time is from UTC at a given instant. The instant becomes a file time,
 * Windows shifts it into the currently set time zone, and the difference between the two second
 * counts is the offset. If one of the three Windows conversions fails, the result is empty.
 */
#include "platform/local_time.h"

#include <cstdint>
#include <windows.h>

namespace tarvo::platform {
namespace {

// Seconds between 1601-01-01, where file times count from, and the Unix epoch.
constexpr std::int64_t kFileTimeEpochOffset = 11'644'473'600;
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;

std::int64_t whole_seconds(const FILETIME& ft) {
  const auto ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / kFileTimeTicksPerSecond);
}

}  // namespace

std::optional<long> local_utc_offset(std::chrono::system_clock::time_point utc) {
  using namespace std::chrono;
  // The clock's range begins in 1677, well after file times do.
  const auto since_1601 =
      duration_cast<seconds>(utc.time_since_epoch()).count() + kFileTimeEpochOffset;
  const auto ticks = static_cast<std::uint64_t>(since_1601) * kFileTimeTicksPerSecond;
  const FILETIME utc_ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc_st{};
  SYSTEMTIME local_st{};
  FILETIME local_ft{};
  if (!FileTimeToSystemTime(&utc_ft, &utc_st) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc_st, &local_st) ||
      !SystemTimeToFileTime(&local_st, &local_ft))
    return std::nullopt;
  // Positive east of UTC: two hours ahead gives 7200, five hours behind gives -18000. The counts
  // are signed so that the subtraction can go below zero.
  return static_cast<long>(whole_seconds(local_ft) - whole_seconds(utc_ft));
}

}  // namespace tarvo::platform
