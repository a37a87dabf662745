#pragma once

#include <functional>
#include <utility>

namespace tarvo::ui {

// A window callback: at most one handler, replaced by the next; invoking without one does nothing.
template <typename... Args>
class Callback {
 public:
  void set_handler(std::function<void(Args...)> handler) { handler_ = std::move(handler); }
  void invoke(Args... args) const {
    if (handler_) handler_(args...);
  }

 private:
  std::function<void(Args...)> handler_;
};

}  // namespace tarvo::ui
