/*
 * Owns one reference to a COM interface, which can be moved but not copied, and releases it on
 * destruction.
 */
#pragma once

#include <utility>

namespace tarvo::platform::windows {

// Releases a COM interface when it goes.
template <class T>
class Com {
 public:
  Com() = default;
  explicit Com(T* p) : p_(p) {}
  Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Com& operator=(Com&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // Call this only while empty: a pointer written here replaces the held one without a Release.
  T** out() { return &p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace tarvo::platform::windows
