#include "platform/local_time.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

namespace tarvo::platform::test {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// The zone ctest runs these tests in; Wine takes it from TZ.
constexpr std::string_view kTestZone = "EST5EDT,M3.2.0,M11.1.0";

TEST(LocalUtcOffset, PresentForNow) {
  const auto offset = local_utc_offset(system_clock::now());
  ASSERT_TRUE(offset.has_value());
  EXPECT_LE(*offset, 93'599);
  EXPECT_GE(*offset, -93'599);
}

TEST(LocalUtcOffset, FollowsTheZoneAcrossDaylightTime) {
  const char* tz = std::getenv("TZ");
  if (!tz || tz != kTestZone) GTEST_SKIP() << "needs TZ=" << kTestZone << " (set by ctest)";
  const struct {
    long long utc_seconds;
    long offset;
  } cases[] = {
      {1'736'942'400, -18'000},  // 2025-01-15 12:00 UTC
      {1'752'580'800, -14'400},  // 2025-07-15 12:00 UTC
      {1'741'503'599, -18'000},  // 2025-03-09 01:59:59 local, the last second of standard time
      {1'741'503'600, -14'400},  // 2025-03-09 03:00:00 local
      {1'762'063'199, -14'400},  // 2025-11-02 01:59:59 daylight time
      {1'762'063'200, -18'000},  // 2025-11-02 01:00:00 standard time again
  };
  for (const auto& c : cases) {
    const system_clock::time_point at{seconds(c.utc_seconds)};
    EXPECT_EQ(local_utc_offset(at), c.offset) << c.utc_seconds;
  }
}

}  // namespace
}  // namespace tarvo::platform::test
