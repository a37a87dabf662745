/*
 * Checks the texts and bar fraction shown for a download, and which links may be opened. The
 * progress tests pass bytes received, an optional total and an optional speed, and compare the
 * finished strings. The link tests replace the opener with a lambda, so no browser starts.
 */
#include "ui/pages/download_progress_text.h"

#include "ui/globals/web_links.h"

#include <gtest/gtest.h>

namespace tarvo::ui {
namespace {

// The unit is chosen before rounding: 1048575 is below 1 MiB, so it stays in KiB and rounds up to
// 1024.0. MiB is the largest unit, so 10 GiB reads 10240.0 MiB.
TEST(DownloadProgressTextTest, SizesChangeUnitAtEachPowerOf1024) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {3145728, "3.0 MiB"},
      {10ull * 1024 * 1024 * 1024, "10240.0 MiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(DownloadProgressTextTest, KnownTotalGivesPercentAndDeterminateFraction) {
  const DownloadProgress p = download_progress_text(1048576, 3145728, 524288);
  EXPECT_EQ(p.text, QStringLiteral("1.0 MiB / 3.0 MiB（33%）"));
  EXPECT_EQ(p.detail, QStringLiteral("512.0 KiB/s"));
  EXPECT_NEAR(p.fraction, 1.0f / 3.0f, 1e-6);
  EXPECT_TRUE(p.determinate);
}

// 3000 of 2000 would be 150%; fraction and percentage stop at the end while the sizes stay true
// (3000 / 1024 = 2.9). Without a speed the detail is empty.
TEST(DownloadProgressTextTest, MoreThanTheTotalStopsAtTheEnd) {
  const DownloadProgress p = download_progress_text(3000, 2000, std::nullopt);
  EXPECT_EQ(p.fraction, 1.0f);
  EXPECT_EQ(p.text, QStringLiteral("2.9 KiB / 2.0 KiB（100%）"));
  EXPECT_EQ(p.detail, QString());
}

// A total of zero is treated like a missing one, as no share can be computed from it.
TEST(DownloadProgressTextTest, UnknownOrZeroTotalCountsWhatArrived) {
  for (const std::optional<std::uint64_t> total :
       {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0}}) {
    const DownloadProgress p = download_progress_text(512, total, 100);
    EXPECT_EQ(p.text, QStringLiteral("已下载 512 B"));
    EXPECT_EQ(p.detail, QStringLiteral("100 B/s"));
    EXPECT_EQ(p.fraction, 0.0f);
    EXPECT_FALSE(p.determinate);
  }
}

// A speed of 0 is shown, unlike a missing speed.
TEST(DownloadProgressTextTest, NothingYetIsZeroPercent) {
  const DownloadProgress p = download_progress_text(0, 4096, 0);
  EXPECT_EQ(p.text, QStringLiteral("0 B / 4.0 KiB（0%）"));
  EXPECT_EQ(p.detail, QStringLiteral("0 B/s"));
  EXPECT_TRUE(p.determinate);
}

TEST(WebLinksTest, ReleasePageIsUnderTheRepository) {
  EXPECT_EQ(WebLinks::release_page(QStringLiteral("v0.0.9")),
            WebLinks::repository() + QStringLiteral("/releases/tag/v0.0.9"));
  EXPECT_EQ(WebLinks::issues(), WebLinks::repository() + QStringLiteral("/issues"));
  EXPECT_TRUE(WebLinks::repository().startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(WebLinks::documentation().endsWith(QStringLiteral("/tarvo")));
  EXPECT_TRUE(WebLinks::contact().endsWith(QStringLiteral("/contact/")));
  EXPECT_EQ(WebLinks::author_site().count(QLatin1Char('/')), 3);
}

// Other schemes and an empty address are refused before the opener is called, so it sees one URL.
TEST(WebLinksTest, OnlyWebPagesReachTheOpener) {
  WebLinks links(nullptr);
  QList<QUrl> opened;
  links.set_opener([&opened](const QUrl& url) {
    opened.append(url);
    return true;
  });
  EXPECT_TRUE(links.open(QStringLiteral("https://example.test/a")));
  EXPECT_FALSE(links.open(QStringLiteral("file:///etc/passwd")));
  EXPECT_FALSE(links.open(QStringLiteral("javascript:alert(1)")));
  EXPECT_FALSE(links.open(QString()));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.test/a")));
  // The opener's own failure is passed back to the caller.
  links.set_opener([](const QUrl&) { return false; });
  EXPECT_FALSE(links.open(QStringLiteral("https://example.test/a")));
}

}  // namespace
}  // namespace tarvo::ui
