/*
 * Holds either a value or an error in one variant, where index 0 means success and index 1
 * failure. The void form puts an empty placeholder in slot 0, so the same test works for both.
 */
#pragma once

#include "core/app_error.h"

#include <cassert>
#include <utility>
#include <variant>

namespace tarvo {

// A value or the AppError that stands in its place.
template <class T, class E = AppError>
class [[nodiscard]] Result {
 public:
  // Implicit, like the error constructor, so a function can simply return either one.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    // If assertions are compiled out, std::get still throws std::bad_variant_access on the wrong
    // side.
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  // The index stays 0 after the value is moved out, so ok() remains true.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  E& error() & {
    assert(!ok());
    return std::get<1>(v_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  E& error() & {
    assert(!ok());
    return std::get<1>(v_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<std::monostate, E> v_;
};

using Status = Result<void>;

}  // namespace tarvo
