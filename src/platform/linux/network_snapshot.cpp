/*
 * Describes the network the machine is on by asking the kernel over one rtnetlink socket. The
 * routes of both families are dumped first and the preferred default route is picked from them;
 * only then can the addresses be dumped, since that request needs the route's family and its
 * filter the route's interface. The gateway and the matching address prefix become the network's
 * identity, and the addresses alone decide the connectivity level. With no default route the
 * snapshot goes back as constructed, as a success.
 */
#include "platform/network_status.h"

#include "platform/linux/route_netlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tarvo::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An `ifindex` of 0 means that no interface was named, and such a route is dropped. `gateway`
// stays empty for a route without a next-hop address.
struct DefaultRoute {
  std::uint8_t family = 0;
  std::uint32_t metric = 0;
  int ifindex = 0;
  Bytes gateway;
};

struct InterfaceAddress {
  Bytes address;
  std::uint8_t prefix_length = 0;
  bool global = false;
};

Bytes attribute_bytes(const rtattr* a) {
  const auto* data = static_cast<const std::uint8_t*>(RTA_DATA(a));
  return Bytes(data, data + RTA_PAYLOAD(a));
}

// A payload that is too short gives 0, which for RTA_OIF reads as no interface.
std::uint32_t attribute_u32(const rtattr* a) {
  std::uint32_t v = 0;
  if (RTA_PAYLOAD(a) >= sizeof v) std::memcpy(&v, RTA_DATA(a), sizeof v);
  return v;
}

std::optional<DefaultRoute> read_default_route(const nlmsghdr& h) {
  if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return {};
  const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(&h));
  // A destination length of 0 marks a default route; the type test drops those that only reject or
  // discard traffic.
  if (rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST) return {};
  // The header field has 8 bits, so a table number above 255 arrives in RTA_TABLE, which overrides
  // it. That is why the table is tested only after the loop.
  std::uint32_t table = rt->rtm_table;
  DefaultRoute route;
  route.family = rt->rtm_family;
  int length = static_cast<int>(RTM_PAYLOAD(&h));
  for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
    switch (a->rta_type) {
      case RTA_TABLE: table = attribute_u32(a); break;
      case RTA_OIF: route.ifindex = static_cast<int>(attribute_u32(a)); break;
      case RTA_GATEWAY: route.gateway = attribute_bytes(a); break;
      case RTA_PRIORITY: route.metric = attribute_u32(a); break;
      case RTA_MULTIPATH: {
        // A route over several next hops counts as its first one.
        if (route.ifindex != 0 || RTA_PAYLOAD(a) < sizeof(rtnexthop)) break;
        const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(a));
        route.ifindex = hop->rtnh_ifindex;
        // `rtnh_len` counts the hop's header and its attributes. One IPv4 gateway gives 16 - 8 = 8
        // bytes, a 4-byte attribute header and the address.
        int hop_length = hop->rtnh_len - static_cast<int>(sizeof(rtnexthop));
        for (const rtattr* h2 = RTNH_DATA(hop); RTA_OK(h2, hop_length);
             h2 = RTA_NEXT(h2, hop_length)) {
          if (h2->rta_type == RTA_GATEWAY) route.gateway = attribute_bytes(h2);
        }
        break;
      }
      default: break;
    }
  }
  if (table != RT_TABLE_MAIN || route.ifindex == 0) return {};
  return route;
}

std::optional<InterfaceAddress> read_address(const nlmsghdr& h, int ifindex) {
  if (h.nlmsg_type != RTM_NEWADDR || h.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return {};
  const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(&h));
  if (static_cast<int>(ifa->ifa_index) != ifindex) return {};
  // The header holds only the low 8 flag bits; IFA_FLAGS, where present, replaces them with the
  // full 32.
  std::uint32_t flags = ifa->ifa_flags;
  Bytes local;
  Bytes address;
  int length = static_cast<int>(IFA_PAYLOAD(&h));
  for (const rtattr* a = IFA_RTA(ifa); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
    if (a->rta_type == IFA_LOCAL) local = attribute_bytes(a);
    if (a->rta_type == IFA_ADDRESS) address = attribute_bytes(a);
    if (a->rta_type == IFA_FLAGS) flags = attribute_u32(a);
  }
  InterfaceAddress out;
  // IFA_ADDRESS is the peer on point-to-point links; IFA_LOCAL is always our own.
  out.address = local.empty() ? std::move(address) : std::move(local);
  out.prefix_length = ifa->ifa_prefixlen;
  // An IPv6 address still under duplicate detection, or one that failed it, cannot carry traffic
  // and does not count.
  out.global =
      ifa->ifa_scope == RT_SCOPE_UNIVERSE && (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) == 0;
  if (out.address.empty()) return {};
  return out;
}

Bytes masked(const Bytes& address, std::uint8_t prefix_length) {
  Bytes out = address;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int bits = std::clamp(static_cast<int>(prefix_length) - static_cast<int>(i * 8), 0, 8);
    out[i] &= static_cast<std::uint8_t>(0xFF00u >> bits);
  }
  return out;
}

// The size test keeps an IPv4 address from being compared with an IPv6 one; an empty gateway
// matches nothing.
bool covers(const InterfaceAddress& a, const Bytes& target) {
  return !target.empty() && a.address.size() == target.size() &&
         masked(a.address, a.prefix_length) == masked(target, a.prefix_length);
}

// The default route a connection to the campus gateway would take: IPv4 before IPv6, then the
// lowest metric.
std::optional<DefaultRoute> preferred(const std::vector<DefaultRoute>& routes) {
  std::optional<DefaultRoute> best;
  auto rank = [](const DefaultRoute& r) {
    return std::pair(r.family == AF_INET ? 0 : 1, r.metric);
  };
  for (const auto& r : routes) {
    // The strict comparison keeps the first route the kernel listed when two rank the same.
    if (!best || rank(r) < rank(*best)) best = r;
  }
  return best;
}

}  // namespace

Result<NetworkSnapshot> network_snapshot() {
  auto socket = linux_detail::open_route_socket(0);
  if (!socket) return std::move(socket).error();

  std::vector<DefaultRoute> routes;
  for (std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
    auto dumped = linux_detail::dump_route_objects(socket->get(), RTM_GETROUTE, family,
                                                   [&](const nlmsghdr& h) {
                                                     if (auto r = read_default_route(h))
                                                       routes.push_back(std::move(*r));
                                                   });
    // A kernel without IPv6 refuses that family.
    if (!dumped && family == AF_INET) return std::move(dumped).error();
  }
  const auto route = preferred(routes);
  NetworkSnapshot snapshot;
  if (!route) return snapshot;

  std::vector<InterfaceAddress> addresses;
  auto dumped = linux_detail::dump_route_objects(socket->get(), RTM_GETADDR, route->family,
                                                 [&](const nlmsghdr& h) {
                                                   if (auto a = read_address(h, route->ifindex))
                                                     addresses.push_back(std::move(*a));
                                                 });
  if (!dumped) return std::move(dumped).error();

  const auto index = static_cast<std::uint32_t>(route->ifindex);
  // Shifting fixes the order as low byte first on any host: index 258 becomes 2, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) {
    snapshot.adapter_id.push_back(static_cast<std::uint8_t>(index >> shift));
  }
  snapshot.network_id.push_back(route->family);
  snapshot.network_id.insert(snapshot.network_id.end(), route->gateway.begin(),
                             route->gateway.end());
  const auto link =
      std::find_if(addresses.begin(), addresses.end(),
                   [&](const InterfaceAddress& a) { return covers(a, route->gateway); });
  // An on-link route or a gateway outside the interface's prefixes has no match, and the identity
  // then ends after the gateway.
  if (link != addresses.end()) {
    snapshot.network_id.push_back(link->prefix_length);
    const Bytes prefix = masked(link->address, link->prefix_length);
    snapshot.network_id.insert(snapshot.network_id.end(), prefix.begin(), prefix.end());
  }
  const bool global = std::any_of(addresses.begin(), addresses.end(),
                                  [](const InterfaceAddress& a) { return a.global; });
  // Nothing is probed here: one usable address of universe scope, private IPv4 ranges included, is
  // enough for 3.
  snapshot.connectivity_level = global ? 3 : 1;
  return snapshot;
}

}  // namespace tarvo::platform
