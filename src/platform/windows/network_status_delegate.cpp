/*
 * Implements the COM side of an object that forwards network change events to a callback.
 * QueryInterface answers for the object's own interfaces itself and passes IMarshal on to an inner
 * marshaler made on demand. The atomic count decides the lifetime of both, since the destructor
 * releases the marshaler.
 */
#include "platform/windows/network_status_delegate.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>

namespace tarvo::platform::windows {

NetworkStatusDelegate::NetworkStatusDelegate(std::function<void()> on_change)
    : on_change_(std::move(on_change)) {}

NetworkStatusDelegate::~NetworkStatusDelegate() {
  if (marshaler_) marshaler_->Release();
}

HRESULT STDMETHODCALLTYPE NetworkStatusDelegate::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IAgileObject ||
      iid == winrt::kIidNetworkStatusChangedEventHandler) {
    AddRef();
    *out = static_cast<winrt::INetworkStatusChangedEventHandler*>(this);
    return S_OK;
  }
  if (iid == IID_IMarshal) {
    // Keeps two threads from each creating a marshaler.
    std::lock_guard lock(marshaler_mutex_);
    if (!marshaler_) {
      // Passing this as the outer object makes references to the marshaler's IMarshal count on the
      // delegate.
      const HRESULT hr = CoCreateFreeThreadedMarshaler(this, &marshaler_);
      if (FAILED(hr)) {
        *out = nullptr;
        return hr;
      }
    }
    return marshaler_->QueryInterface(iid, out);
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE NetworkStatusDelegate::AddRef() { return references_.fetch_add(1) + 1; }

ULONG STDMETHODCALLTYPE NetworkStatusDelegate::Release() {
  // A compare-and-swap loop, unlike a plain decrement, sees a zero before changing it. A failed
  // exchange reloads the count and the check runs again.
  ULONG count = references_.load();
  do {
    if (count == 0) {
      std::fputs("Object has been over-released.\n", stderr);
      std::abort();
    }
  } while (!references_.compare_exchange_weak(count, count - 1));
  if (count == 1) delete this;
  return count - 1;
}

HRESULT STDMETHODCALLTYPE NetworkStatusDelegate::Invoke(IInspectable*) noexcept {
  // An exception from the callback ends the program, because the method is noexcept.
  on_change_();
  return S_OK;
}

}  // namespace tarvo::platform::windows
