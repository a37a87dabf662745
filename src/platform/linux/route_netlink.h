#pragma once

#include "core/result.h"
#include "platform/linux/unique_fd.h"

#include <cstdint>
#include <functional>
#include <span>

struct nlmsghdr;

namespace tarvo::platform::linux_detail {

using RouteMessageFn = std::function<void(const nlmsghdr&)>;

// A NETLINK_ROUTE socket (close-on-exec, non-blocking) joined to the given multicast groups.
Result<UniqueFd> open_route_socket(std::uint32_t groups);

// Receives one datagram into `buffer` without waiting and calls `on_message` for each message in
// it. Gives the bytes received, 0 when nothing was waiting; datagrams from anyone but the kernel
// are dropped unread.
Result<std::size_t> receive_route_messages(int fd, std::span<std::uint8_t> buffer,
                                           const RouteMessageFn& on_message);

// Asks the kernel for every object of one kind (RTM_GETROUTE, RTM_GETADDR) of one address family
// and calls `on_message` for each.
Status dump_route_objects(int fd, std::uint16_t type, std::uint8_t family,
                          const RouteMessageFn& on_message);

}  // namespace tarvo::platform::linux_detail
