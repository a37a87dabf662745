#pragma once

#include "platform/windows/winrt_connectivity.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace tarvo::platform::windows {

// The NetworkStatusChanged delegate handed to the Windows Runtime: agile (IAgileObject and the
// free-threaded marshaler), so any apartment may call it. Created with one reference; the last
// Release frees it together with its callback.
class NetworkStatusDelegate final : public winrt::INetworkStatusChangedEventHandler {
 public:
  explicit NetworkStatusDelegate(std::function<void()> on_change);
  NetworkStatusDelegate(const NetworkStatusDelegate&) = delete;
  NetworkStatusDelegate& operator=(const NetworkStatusDelegate&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // Releasing a count already at 0 stops the program: something freed the object twice.
  ULONG STDMETHODCALLTYPE Release() override;
  // Ignores the sender; runs the callback and always answers S_OK.
  HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender) noexcept override;

 private:
  ~NetworkStatusDelegate();

  std::function<void()> on_change_;
  std::atomic<ULONG> references_{1};
  std::mutex marshaler_mutex_;
  // The inner object of the aggregated free-threaded marshaler, made at the first IMarshal query.
  IUnknown* marshaler_ = nullptr;
};

}  // namespace tarvo::platform::windows
