#pragma once

// The release feed document and the choice of the update it offers. Pure functions over bytes.

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::update {

struct ReleaseAsset {
  std::string name;
  std::string browser_download_url;
};

struct Release {
  std::string tag_name;
  std::vector<ReleaseAsset> assets;
};

// A newer release: its tag as received and the addresses of its executable and signature.
struct AvailableUpdate {
  std::string tag_name;
  std::string file_url;
  std::string signature_url;

  bool operator==(const AvailableUpdate&) const = default;
};

inline constexpr const char* kUnreadableRelease = "无法解析发行信息";
inline constexpr const char* kInvalidReleaseVersion = "发行版本号无效：";
inline constexpr const char* kInvalidCurrentVersion = "当前版本号无效";
inline constexpr const char* kNoUpdateFile = "发行版本缺少当前平台的更新文件";
inline constexpr const char* kNoUpdateSignature = "发行版本缺少当前平台更新文件的签名";

// One JSON object and nothing but white space after it. Both records need their named members
// (strings, `assets` an array of objects), each at most once; other members are ignored. A
// failure is the JSON reader's description under kUnreadableRelease.
Result<Release> parse_release(std::string_view document);

// None when the release is not strictly newer than `current_version` (build metadata ignored).
// For a newer one, the first asset named `asset_name` and the first named `asset_name` + ".sig";
// without an asset name (a platform that gets no updates) no asset matches.
Result<std::optional<AvailableUpdate>> choose_update(const Release& release,
                                                     std::string_view current_version,
                                                     const std::optional<std::string>& asset_name);

}  // namespace tarvo::update
