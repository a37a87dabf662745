/*
 * Builds the self-update's settings from compile-time platform checks, the build's version and the
 * caller's endpoints; on a platform without an asset the name stays empty rather than failing, and
 * the transfer limits keep their defaults.
 */
#include "update/update_env.h"

#include "platform/exe_path.h"
#include "tarvo/build_settings.h"

namespace tarvo::update {

std::optional<std::string> platform_asset_name() {
#if defined(_WIN32) && (defined(__x86_64__) || defined(_M_X64))
  return "tarvo-windows-x64.exe";
#elif defined(__linux__) && defined(__x86_64__)
  return "tarvo-linux-x64";
#else
  return std::nullopt;
#endif
}

UpdateEnv production_update_env(const CampusEndpoints& endpoints) {
  return UpdateEnv{
      .feed_url = endpoints.release_origin + kFeedPath,
      .current_version = build::version,
      .asset_name = platform_asset_name(),
      .public_key = parse_public_key_hex(endpoints.update_public_key),
      .exe_path = platform::current_exe_path(),
      .transfer = {},
  };
}

}  // namespace tarvo::update
