#include "platform/desktop_appearance.h"

#include "platform/linux/portal_settings.h"
#include "platform/thread_name.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvo::platform {

// One thread: it reads the portal, starting it where the bus can, and then waits for its
// signals and for a portal to take the name; without a bus it ends after the first attempt and
// the defaults stay.
struct AppearanceWatch::State {
  std::mutex mutex;
  std::condition_variable first_read;
  bool read_done = false;
  Appearance current;
  std::function<void()> on_change;
  bool stopping = false;
  linux_detail::PortalSettings* portal = nullptr;
  std::thread thread;

  ~State() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      if (portal) portal->stop();
    }
    thread.join();
  }

  // Only this thread calls `on_change`, so none runs once the destructor has joined it.
  void publish(const Appearance& now) {
    std::function<void()> notify;
    {
      std::lock_guard lock(mutex);
      if (now == current) return;
      current = now;
      notify = on_change;
    }
    if (notify) notify();
  }

  void run(std::string address) {
    set_current_thread_name("tarvo-portal");
    linux_detail::PortalSettings settings(std::move(address),
                                          [this](const Appearance& now) { publish(now); });
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      portal = &settings;
    }
    const Result<Appearance> first = settings.connect();
    if (first) publish(first.value());
    {
      std::lock_guard lock(mutex);
      read_done = true;
    }
    first_read.notify_all();
    if (first) settings.run();
    std::lock_guard lock(mutex);
    portal = nullptr;
  }
};

AppearanceWatch AppearanceWatch::start() {
  auto state = std::make_unique<State>();
  // Read here: the toolkit may change the environment while the thread starts.
  state->thread = std::thread(
      [s = state.get(), address = linux_detail::session_bus_address()] { s->run(address); });
  return AppearanceWatch(std::move(state));
}

AppearanceWatch::AppearanceWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
AppearanceWatch::AppearanceWatch(AppearanceWatch&&) noexcept = default;
AppearanceWatch& AppearanceWatch::operator=(AppearanceWatch&&) noexcept = default;
AppearanceWatch::~AppearanceWatch() = default;

Appearance AppearanceWatch::read() const {
  std::lock_guard lock(state_->mutex);
  return state_->current;
}

bool AppearanceWatch::wait_first_read(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->first_read.wait_for(lock, limit, [this] { return state_->read_done; });
}

void AppearanceWatch::set_on_change(std::function<void()> on_change) {
  std::lock_guard lock(state_->mutex);
  state_->on_change = std::move(on_change);
}

}  // namespace tarvo::platform
