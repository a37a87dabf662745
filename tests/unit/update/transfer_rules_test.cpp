/*
 * Checks the small decisions behind a transfer without any network: how a Content-Range is read,
 * which encodings count as unchanged content, how speed is computed, and which errors deserve
 * another attempt after which wait. It also pins the error texts and the values of the production
 * environment, so a change to those has to be made here too.
 */
#include "networking/http_error.h"
#include "update/download_error.h"
#include "update/transfer.h"
#include "update/update_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo::update {
namespace {

TEST(ContentRange, ParsesOnlyACompleteByteRange) {
  // The header names the last byte, while ContentRange holds the end after it: 0-0 becomes start
  // 0, end 1, and the total follows.
  EXPECT_EQ(parse_content_range("bytes 0-0/1024"), (ContentRange{0, 1, 1024}));
  EXPECT_EQ(parse_content_range("BYTES 0-0/1024"), (ContentRange{0, 1, 1024}));
  // A plus sign before a number is accepted: 5 to 9 gives the end 10, equal to the total.
  EXPECT_EQ(parse_content_range("bytes +5-+9/+10"), (ContentRange{5, 10, 10}));
  // The largest range that fits: the last byte is 2^64 - 2, so the end 2^64 - 1 still fits in 64
  // bits.
  EXPECT_EQ(parse_content_range("bytes 0-18446744073709551614/18446744073709551615"),
            (ContentRange{0, 18446744073709551615ull, 18446744073709551615ull}));
  // The last byte must not precede the first and must lie below the total, so 5-4/10 and 0-10/10
  // fail. A total of 2^64 overflows and is refused, not wrapped. An unknown total, written as *,
  // is refused as well, and spacing must be exact.
  for (const char* value : {"bytes 0-0/*", "bytes 5-4/10", "bytes 0-10/10", "items 0-0/10",
                            "bytes  0-0/10", "bytes 0-0/10 ", "bytes 0-0", "bytes -0/10",
                            "bytes 0-/10", "bytes 0-0/18446744073709551616", "bytes 0-0/1\x7f",
                            "bytes 0-0/1\xc3\xa9", "bytes", "bytes */10"}) {
    EXPECT_EQ(parse_content_range(value), std::nullopt) << value;
  }
  EXPECT_EQ(parse_content_range(std::nullopt), std::nullopt);
}

// An absent header means unchanged content, but a present and empty one does not. Values are
// neither trimmed nor split at commas, so "gzip, identity" is refused.
TEST(IdentityEncoding, OnlyNoneOrIdentityInAnyCase) {
  EXPECT_TRUE(is_identity_encoding(std::nullopt));
  EXPECT_TRUE(is_identity_encoding("identity"));
  EXPECT_TRUE(is_identity_encoding("IDENTITY"));
  for (const char* value : {"gzip", "gzip, identity", " identity", "identity ", "", "identityx"})
    EXPECT_FALSE(is_identity_encoding(value)) << value;
}

// Converting a double outside the range of the integer type is undefined in C++, so the extremes
// have to be caught first: negative and NaN become 0, infinity and 1e30 become the maximum.
TEST(TransferSpeed, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(bytes_per_second(1000, 0.5), 2000u);
  EXPECT_EQ(bytes_per_second(-5, 1), 0u);
  EXPECT_EQ(bytes_per_second(0, 0), 0u);                                         // NaN
  EXPECT_EQ(bytes_per_second(5, 0), std::numeric_limits<std::uint64_t>::max());  // inf
  EXPECT_EQ(bytes_per_second(1e30, 1), std::numeric_limits<std::uint64_t>::max());
}

TEST(RetryRules, OnlyTransientFailuresAreRepeated) {
  struct Case {
    const char* what;
    AppError error;
    bool retryable;
  };
  // Makes an error that differs from the others only in its kind, the property these rows test.
  auto http = [](HttpErrorKind kind) { return http_error(HttpFailure{kind, true}, "x", ""); };
  // Of the statuses, 408, 429 and the 5xx ones are retried, the other 4xx ones are not. A context
  // wrapped around a truncated download must not hide its cause. Errors that are neither HTTP nor
  // download failures, such as a plain message or a file error, are final.
  const Case cases[] = {
      {"truncated", download_error(DownloadError::Truncated), true},
      {"truncated under a context",
       download_error(DownloadError::Truncated).context("无法下载更新文件"), true},
      {"resume refused", download_error(DownloadError::ResumeRefused), false},
      {"too large", download_error(DownloadError::ResponseTooLarge), false},
      {"408", http_status_error(408), true},
      {"429", http_status_error(429), true},
      {"500", http_status_error(500), true},
      {"503", http_status_error(503), true},
      {"599", http_status_error(599), true},
      {"400", http_status_error(400), false},
      {"401", http_status_error(401), false},
      {"404", http_status_error(404), false},
      {"416", http_status_error(416), false},
      {"timeout", http(HttpErrorKind::Timeout), true},
      {"connect", http(HttpErrorKind::Connect), true},
      {"tls", http(HttpErrorKind::Tls), true},
      {"certificate", http(HttpErrorKind::Certificate), true},
      {"request", http(HttpErrorKind::Request), true},
      {"body", http(HttpErrorKind::Body), true},
      {"scheme", http(HttpErrorKind::Scheme), false},
      {"redirect", http(HttpErrorKind::Redirect), false},
      {"builder", http(HttpErrorKind::Other), false},
      {"plain message", AppError::message("x"), false},
      {"file error", AppError::os(2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_retryable_error(c.error), c.retryable) << c.what;
}

TEST(RetryRules, AStatusErrorKeepsItsCodeAndText) {
  const AppError e = http_status_error(503);
  ASSERT_TRUE(http_failure(e));
  EXPECT_EQ(http_failure(e)->kind, HttpErrorKind::BadStatus);
  EXPECT_EQ(http_failure(e)->status, 503);
  EXPECT_EQ(e.full_form(), "HTTP status server error (503 Service Unavailable)");
  EXPECT_EQ(http_status_error(404).full_form(), "HTTP status client error (404 Not Found)");
  // The two lookups do not overlap: an HTTP error holds no download error, and a download error
  // holds no HTTP failure.
  EXPECT_FALSE(download_error_of(e));
  EXPECT_FALSE(http_failure(download_error(DownloadError::Truncated)));
}

TEST(RetryRules, TheScheduleHasThreeWaitsAndIsNeverReset) {
  using std::chrono::milliseconds;
  // Three waits allow up to four attempts. Once they are used up, take() keeps returning nullopt,
  // so a caller cannot start the sequence again by asking once more.
  RetrySchedule schedule(TransferSettings{}.retry_waits);
  EXPECT_EQ(schedule.take(), milliseconds(500));
  EXPECT_EQ(schedule.take(), milliseconds(1000));
  EXPECT_EQ(schedule.take(), milliseconds(2000));
  EXPECT_EQ(schedule.take(), std::nullopt);
  EXPECT_EQ(schedule.take(), std::nullopt);
}

TEST(DownloadErrors, TextsAreFixed) {
  EXPECT_EQ(download_error(DownloadError::ResumeRefused).full_form(),
            "服务器无法继续提供同一文件的剩余内容");
  EXPECT_EQ(download_error(DownloadError::Truncated).full_form(), "传输提前结束");
  EXPECT_EQ(download_error(DownloadError::ResponseTooLarge).full_form(), "响应内容过大");
}

TEST(UpdateEnvironment, TheAssetIsThisPlatformsOwn) {
#if defined(__linux__) && defined(__x86_64__)
  // The name is settled when the program is built. Linux on a processor other than x86-64 reaches
  // the last branch and has no asset, so choose_update would answer a newer release with
  // kNoUpdateFile.
  EXPECT_EQ(platform_asset_name(), "tarvo-linux-x64");
#elif defined(_WIN32)
  EXPECT_EQ(platform_asset_name(), "tarvo-windows-x64.exe");
#else
  EXPECT_EQ(platform_asset_name(), std::nullopt);
#endif
  CampusEndpoints endpoints;
  // A made-up origin shows that the feed address is put together from the endpoints and a fixed
  // path.
  endpoints.release_origin = "https://releases.test";
  const UpdateEnv env = production_update_env(endpoints);
  EXPECT_EQ(env.feed_url,
            "https://releases.test/api/v1/repos/Dessa/tarvo-releases/releases/latest");
  // This literal has to be raised together with the program's version.
  EXPECT_EQ(env.current_version, "0.0.8");
  EXPECT_EQ(env.public_key, std::nullopt);
  EXPECT_EQ(env.transfer.small_timeout, std::chrono::seconds(15));
  EXPECT_EQ(env.transfer.file_timeout, std::chrono::seconds(600));
  EXPECT_EQ(env.transfer.progress_tick, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace tarvo::update
