#pragma once

// The thin layer under every Task Scheduler call: COM strings, and the results of a call as a
// Result, where an out-value that is null although the call succeeded is a failure too.

#include "core/result.h"
#include "platform/windows/com_error.h"
#include "platform/windows/com_ptr.h"

#include <oleauto.h>

#include <string>

namespace tarvo::platform::windows {

// A COM string; an empty text gives a null string.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& s) : b_(s.empty() ? nullptr : SysAllocString(s.c_str())) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* out() { return &b_; }
  std::wstring text() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

inline Status check(HRESULT hr) {
  if (FAILED(hr)) return hresult_error(hr);
  return {};
}

// The outcome of a call that fills `out`. Taken by reference, `out` is read only after the call
// has run: the order in which a function's arguments are evaluated is not fixed.
template <class Out>
Status checked(HRESULT hr, const Out& out) {
  if (FAILED(hr)) return hresult_error(hr);
  if (!out.get()) return hresult_error(E_POINTER);
  return {};
}

// A refusal of the program's own, with the code of an invalid argument.
inline AppError invalid_argument(const char* text) {
  return AppError::source(std::string(text) + " (HRESULT 0x80070057)", {}, IoKind::Other,
                          static_cast<int>(E_INVALIDARG));
}

}  // namespace tarvo::platform::windows
