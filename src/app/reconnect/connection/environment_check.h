#pragma once

// The proof that the computer is inside the campus before the dormitory password leaves it: one
// HTTPS exchange with the staff portal's host at its fixed address, certificate verified.

#include "core/result.h"
#include "core/watch.h"
#include "networking/endpoints.h"

#include <asio/awaitable.hpp>

#include <cstdint>

namespace tarvo::reconnect {

inline constexpr const char* kEnvironmentUnverified =
    "无法验证校园网环境，已取消本次登录。请检查网络连接后重试。";
inline constexpr const char* kNetworkSwitched = "网络已切换，已取消本次登录";

// Passes on any HTTP response. A network generation other than `generation` afterwards fails
// with kNetworkSwitched whatever the exchange gave.
asio::awaitable<Status> verify_campus_environment(const CampusEndpoints& endpoints,
                                                  const WatchReceiver<std::uint64_t>& network,
                                                  std::uint64_t generation);

}  // namespace tarvo::reconnect
