#pragma once

// What the tests give run_ui in place of the logic's published state and the system's tray.

#include "ui/start/run_ui.h"
#include "ui/shell/tray.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace tarvo::ui {

// A watched value that another thread writes, as the logic publishes its state.
template <typename T>
class Published {
 public:
  explicit Published(T value) : state_(std::make_shared<State>()) { state_->value = value; }

  WatchSource<T> source() const {
    auto state = state_;
    return {[state] {
              std::lock_guard lock(state->mutex);
              return state->value;
            },
            [state](std::function<void()> changed) -> KeepAlive {
              std::lock_guard lock(state->mutex);
              state->changed = std::move(changed);
              // The callback holds this source: dropping it with the subscription breaks the
              // cycle through the state.
              return KeepAlive(nullptr, [state](void*) {
                std::lock_guard lock(state->mutex);
                state->changed = nullptr;
              });
            }};
  }

  // Whether anything but this object still holds the state (a subscription, a source).
  bool held_elsewhere() const { return state_.use_count() > 1; }

  void publish(T value) {
    std::thread([state = state_, value] {
      std::function<void()> changed;
      {
        std::lock_guard lock(state->mutex);
        state->value = value;
        changed = state->changed;
      }
      if (changed) changed();
    }).join();
  }

 private:
  struct State {
    std::mutex mutex;
    T value{};
    std::function<void()> changed;
  };
  std::shared_ptr<State> state_;
};

// A tray that always exists, with the real menu.
class FakeTray : public TrayService {
 public:
  explicit FakeTray(int& creations) : creations_(creations) {}

  Status create(std::function<void(std::string_view id)> on_menu,
                std::function<void()> on_click) override {
    ++creations_;
    menu_ = make_tray_menu(std::move(on_menu));
    click_ = std::move(on_click);
    return {};
  }
  // Made at the first attempt, it has no host to wait for.
  bool follow_hosts(std::function<void()>) override { return false; }

  void choose(const QString& text) {
    for (QAction* action : menu_->actions()) {
      if (action->text() == text) action->trigger();
    }
  }
  void click() { click_(); }

 private:
  int& creations_;
  std::unique_ptr<QMenu> menu_;
  std::function<void()> click_;
};

}  // namespace tarvo::ui
