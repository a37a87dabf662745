#pragma once

// Everything the self-update takes from the build and the platform, in one value so that tests
// can point it at a fake release server.

#include "networking/endpoints.h"
#include "update/signature.h"
#include "update/transfer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::update {

inline constexpr const char* kFeedPath = "/api/v1/repos/Dessa/tarvo-releases/releases/latest";

struct UpdateEnv {
  // "https://<release host>" + kFeedPath.
  std::string feed_url;
  std::string current_version;
  // The executable asset of this platform; none where no update is offered.
  std::optional<std::string> asset_name;
  // None when the build carries no key: then no release is ever downloaded.
  std::optional<PublicKey> public_key;
  std::filesystem::path exe_path;
  TransferSettings transfer;
};

// The asset built for this system and processor: "tarvo-windows-x64.exe" on Windows x64,
// "tarvo-linux-x64" on Linux x86-64, none elsewhere.
std::optional<std::string> platform_asset_name();

// The release host and key of `endpoints`, the running executable and the standard limits.
UpdateEnv production_update_env(const CampusEndpoints& endpoints);

}  // namespace tarvo::update
