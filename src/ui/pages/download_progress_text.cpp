/*
 * Turns raw download counts into the texts and bar position of a DownloadProgress. size_text()
 * picks the unit and formats the amount, the total and the speed alike.
 */
#include "ui/pages/download_progress_text.h"

#include <algorithm>
#include <cstdio>

namespace tarvo::ui {

namespace {

QString fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return QString::fromLatin1(text);
}

}  // namespace

// MiB is the largest unit: 1536 bytes give "1.5 KiB", and 2 GiB give "2048.0 MiB".
QString size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
  if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < kMiB) return fixed(static_cast<double>(bytes) / kKiB, 1) + QStringLiteral(" KiB");
  return fixed(static_cast<double>(bytes) / kMiB, 1) + QStringLiteral(" MiB");
}

DownloadProgress download_progress_text(std::uint64_t downloaded,
                                        std::optional<std::uint64_t> total,
                                        std::optional<std::uint64_t> bytes_per_second) {
  DownloadProgress progress;
  // A total of 0 is treated as unknown, which also avoids a division by zero; the bar then keeps
  // its defaults, fraction 0 and not determinate.
  if (total && *total != 0) {
    // A server that sends more than it announced must not push the bar past its end.
    const double fraction =
        std::min(static_cast<double>(downloaded) / static_cast<double>(*total), 1.0);
    progress.fraction = static_cast<float>(fraction);
    progress.determinate = true;
    // With 512 of 2048 bytes the fraction is 0.25 and the text "512 B / 2.0 KiB（25%）".
    progress.text = size_text(downloaded) + QStringLiteral(" / ") + size_text(*total) +
                    QStringLiteral("（") + fixed(100.0 * fraction, 0) + QStringLiteral("%）");
  } else {
    progress.text = QStringLiteral("已下载 ") + size_text(downloaded);
  }
  if (bytes_per_second) progress.detail = size_text(*bytes_per_second) + QStringLiteral("/s");
  return progress;
}

}  // namespace tarvo::ui
