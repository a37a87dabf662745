/*
 * Calls back when links, addresses or routes change, without telling what changed. `start`
 * prepares both descriptors and the callback before it launches the thread, which then sleeps in
 * poll until the kernel or a stop wakes it. The `State` is shared by the owner and the thread, and
 * its destructor joins the thread before the members go away.
 */
#include "platform/network_status.h"

#include "platform/linux/route_netlink.h"
#include "platform/thread_name.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <thread>

namespace tarvo::platform {

using linux_detail::UniqueFd;

// The kernel's route events on a thread of their own; a stop is an eventfd write.
struct NetworkStatusWatch::State {
  UniqueFd events;
  UniqueFd stop;
  std::function<void()> on_change;
  std::thread thread;

  // Must not run on the watch's own thread, which cannot join itself, so the callback may not
  // destroy the watch. A callback in progress is waited for.
  ~State() {
    if (!thread.joinable()) return;
    const std::uint64_t one = 1;
    // Without this wake-up the join could wait forever.
    if (::write(stop.get(), &one, sizeof one) < 0) std::terminate();
    thread.join();
  }

  void run() {
    set_current_thread_name("tarvo-netlink");
    std::array<std::uint8_t, 16384> buffer;
    for (;;) {
      std::array<pollfd, 2> fds{{{events.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the events, so a stop wins over changes that are still queued.
      if (fds[1].revents != 0) return;
      // A burst of messages is one change; an overrun or a cut datagram may have hidden one.
      bool changed = false;
      for (;;) {
        auto received = linux_detail::receive_route_messages(
            events.get(), buffer, [&](const nlmsghdr&) { changed = true; });
        if (!received) {
          const int code = received.error().os_code();
          if (code != ENOBUFS && code != EMSGSIZE) return;
          changed = true;
          continue;
        }
        if (*received == 0) break;
      }
      if (changed) on_change();
    }
  }
};

NetworkStatusWatch::NetworkStatusWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
NetworkStatusWatch::NetworkStatusWatch(NetworkStatusWatch&&) noexcept = default;
// Assigning over a running watch stops and joins the old thread.
NetworkStatusWatch& NetworkStatusWatch::operator=(NetworkStatusWatch&&) noexcept = default;
NetworkStatusWatch::~NetworkStatusWatch() = default;

Result<NetworkStatusWatch> NetworkStatusWatch::start(std::function<void()> on_change) {
  auto state = std::make_unique<State>();
  auto events =
      linux_detail::open_route_socket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                      RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
  if (!events) return std::move(events).error();
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stop.get() < 0) return AppError::os(errno);
  state->events = std::move(*events);
  state->stop = std::move(stop);
  state->on_change = std::move(on_change);
  // The thread starts last because `run` reads the fields without a lock. Its raw pointer survives
  // moves of the watch, since only the owning pointer moves and the `State` stays in place.
  state->thread = std::thread([s = state.get()] { s->run(); });
  return NetworkStatusWatch(std::move(state));
}

}  // namespace tarvo::platform
