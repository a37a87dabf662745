#pragma once

#include "ui/globals/ui_records.h"

#include <cstdint>
#include <optional>

namespace tarvo::ui {

// "512 B", "1.5 KiB", "3.0 MiB".
QString size_text(std::uint64_t bytes);

// What the update panel shows of a running download: "{done} / {total}（{percent}%）" with a
// determinate bar while the total is known, else "已下载 {done}"; the speed as "{size}/s".
DownloadProgress download_progress_text(std::uint64_t downloaded,
                                        std::optional<std::uint64_t> total,
                                        std::optional<std::uint64_t> bytes_per_second);

}  // namespace tarvo::ui
