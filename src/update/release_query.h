#pragma once

#include "core/result.h"
#include "networking/http_client.h"
#include "update/release_feed.h"
#include "update/update_env.h"

#include <asio/awaitable.hpp>

#include <optional>

namespace tarvo::update {

inline constexpr std::size_t kFeedLimit = std::size_t{1024} * 1024;
inline constexpr const char* kFeedUnavailable = "无法获取最新发行信息";

// Asks the feed for the latest release: none when it is not newer than the running version,
// else where its executable and signature are. Keeps no state between calls.
asio::awaitable<Result<std::optional<AvailableUpdate>>> fetch_latest_release(
    const HttpClient& client, const UpdateEnv& env);

}  // namespace tarvo::update
