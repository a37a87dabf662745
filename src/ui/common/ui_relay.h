#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace tarvo::ui {

// Carries answers from any thread to the event loop of one object, and only while that object
// lives: the object owns the relay, so the relay closes before the object is gone, and Qt
// discards what was already posted to it.
class UiRelay {
 public:
  explicit UiRelay(QObject* target) : state_(std::make_shared<State>()) { state_->target = target; }
  ~UiRelay() {
    std::lock_guard lock(state_->mutex);
    state_->target = nullptr;
  }
  UiRelay(const UiRelay&) = delete;
  UiRelay& operator=(const UiRelay&) = delete;

  // A function to call once, from any thread and without waiting; `apply` then runs with the
  // value on the target's thread, or never when the target has gone by then.
  template <class T>
  std::function<void(T)> to_ui(std::function<void(T)> apply) const {
    return [state = state_, apply = std::move(apply)](T value) {
      std::lock_guard lock(state->mutex);
      if (!state->target) return;
      QMetaObject::invokeMethod(
          state->target, [apply, value = std::move(value)]() mutable { apply(std::move(value)); },
          Qt::QueuedConnection);
    };
  }

  // The same for news without a value; it may be called any number of times.
  std::function<void()> to_ui(std::function<void()> apply) const {
    return [state = state_, apply = std::move(apply)] {
      std::lock_guard lock(state->mutex);
      if (!state->target) return;
      QMetaObject::invokeMethod(state->target, apply, Qt::QueuedConnection);
    };
  }

 private:
  struct State {
    std::mutex mutex;
    QObject* target = nullptr;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tarvo::ui
