/*
 * Reads the kernel's routing data over netlink: opens the socket, takes in datagrams and walks the
 * messages in them, and carries a dump request through to its end. A dump sends one request under
 * a number of its own, then receives until the closing message with that number arrives, sleeping
 * in poll whenever the socket is empty. Messages are handed on as references into the receive
 * buffer, so a callback must copy what it wants to keep.
 */
#include "platform/linux/route_netlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

namespace tarvo::platform::linux_detail {
namespace {

// A dump is answered at once; this only bounds a kernel that never finishes one.
constexpr int kDumpWaitMs = 2000;

// Shared by all dumps of the process and atomic, so that dumps on different threads draw different
// numbers.
std::atomic<std::uint32_t> next_sequence{1};

// NLMSG_OK, with the header's unsigned length held against what is left only once that is known
// to be positive (the macro compares the two as they come, signed with unsigned).
bool message_fits(const nlmsghdr* h, int remaining) {
  return remaining >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
         h->nlmsg_len <= static_cast<std::uint32_t>(remaining);
}

}  // namespace

Result<UniqueFd> open_route_socket(std::uint32_t groups) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (fd.get() < 0) return AppError::os(errno);
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  // A bit mask of groups; the port id stays 0, which lets the kernel assign one.
  local.nl_groups = groups;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    return AppError::os(errno);
  return fd;
}

Result<std::size_t> receive_route_messages(int fd, std::span<std::uint8_t> buffer,
                                           const RouteMessageFn& on_message) {
  sockaddr_nl peer{};
  iovec iov{buffer.data(), buffer.size()};
  msghdr msg{};
  msg.msg_name = &peer;
  msg.msg_namelen = sizeof peer;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::size_t{0};
    return AppError::os(errno);
  }
  // The end of a datagram larger than the buffer is lost, so none of its messages are handed on.
  if ((msg.msg_flags & MSG_TRUNC) != 0) return AppError::os(EMSGSIZE);
  // The size is still returned, so that a caller does not take a dropped datagram for an empty
  // socket.
  if (peer.nl_pid != 0) return static_cast<std::size_t>(n);
  // Signed, so that a message claiming more than is left ends the walk.
  auto remaining = static_cast<int>(n);
  // Steps are rounded up to 4 bytes: a last message of 45 bytes with 45 left leaves -3, which
  // `message_fits` refuses.
  for (auto* h = reinterpret_cast<const nlmsghdr*>(buffer.data()); message_fits(h, remaining);
       h = NLMSG_NEXT(h, remaining)) {
    on_message(*h);
  }
  return static_cast<std::size_t>(n);
}

Status dump_route_objects(int fd, std::uint16_t type, std::uint8_t family,
                          const RouteMessageFn& on_message) {
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  const std::uint32_t sequence = next_sequence.fetch_add(1);
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  request.body.rtgen_family = family;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return AppError::os(errno);

  // Large enough for the kernel's biggest dump datagram.
  std::array<std::uint8_t, 32768> buffer;
  bool done = false;
  std::optional<AppError> failure;
  auto on_reply = [&](const nlmsghdr& h) {
    // Leftovers of an earlier dump on this socket carry another number and are passed over.
    if (done || h.nlmsg_seq != sequence) return;
    if (h.nlmsg_type == NLMSG_DONE) {
      done = true;
    } else if (h.nlmsg_type == NLMSG_ERROR) {
      done = true;
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(&h));
      // The kernel sends errno negated, -13 for EACCES; 0 is a plain acknowledgement and no
      // failure.
      if (h.nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error != 0)
        failure = AppError::os(-error->error);
    } else {
      on_message(h);
    }
  };
  while (!done) {
    auto received = receive_route_messages(fd, buffer, on_reply);
    if (!received) return std::move(received).error();
    // Goes on reading until nothing waits, so the time limit runs anew for each silence and not
    // for the whole dump.
    if (*received > 0) continue;
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, kDumpWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return AppError::os(errno);
    if (ready == 0) return AppError::os(ETIMEDOUT);
  }
  if (failure) return std::move(*failure);
  return {};
}

}  // namespace tarvo::platform::linux_detail
