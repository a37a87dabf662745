/*
 * Describes the network that currently provides the internet connection, as two identifiers and a
 * connectivity level. The walk starts at a factory cached for the whole process and goes from
 * connection profile to adapter to network item, each object being obtained from the one before.
 * The first failing step ends it with that step's error, so a caller gets a complete snapshot or
 * none.
 */
#include "platform/network_status.h"

#include "platform/windows/com_error.h"
#include "platform/windows/com_ptr.h"
#include "platform/windows/network_information.h"

#include <roapi.h>
#include <winstring.h>

#include <mutex>

namespace tarvo::platform {
namespace windows {

Result<winrt::INetworkInformationStatics*> network_information() {
  static std::mutex mutex;
  static winrt::INetworkInformationStatics* cached = nullptr;
  // Held through creation, so that threads arriving together do not each obtain a factory. A
  // failure leaves the cache null and the next call tries again.
  std::lock_guard lock(mutex);
  if (cached) return cached;
  static constexpr wchar_t kClass[] = L"Windows.Networking.Connectivity.NetworkInformation";
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  // The length leaves out the terminating null that ARRAYSIZE counts. The string reference copies
  // nothing and needs no deletion, but the header and the characters must outlive its use.
  HRESULT hr = WindowsCreateStringReference(kClass, ARRAYSIZE(kClass) - 1, &header, &name);
  if (FAILED(hr)) return hresult_error(hr);
  winrt::INetworkInformationStatics* factory = nullptr;
  hr = RoGetActivationFactory(name, winrt::kIidNetworkInformationStatics,
                              reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hresult_error(hr);
  if (!factory) return hresult_error(E_POINTER);
  cached = factory;
  return cached;
}

}  // namespace windows

namespace {

// Copies the GUID as it lies in memory, where the first three fields are little-endian: a first
// field of 0x72DADE38 yields the bytes 38 DE DA 72, not the order of the printed form.
std::vector<std::uint8_t> guid_bytes(const GUID& g) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&g);
  return {p, p + sizeof g};
}

// A call that succeeds without giving an object counts as failed.
template <class T>
Status got(HRESULT hr, const windows::Com<T>& out) {
  if (FAILED(hr)) return windows::hresult_error(hr);
  if (!out.get()) return windows::hresult_error(E_POINTER);
  return {};
}

}  // namespace

Result<NetworkSnapshot> network_snapshot() {
  auto factory = windows::network_information();
  if (!factory) return std::move(factory).error();

  // No internet connection profile (every network disconnected) is a failure too.
  windows::Com<windows::winrt::IConnectionProfile> profile;
  // The wrapper is passed to got() by reference, so its pointer is examined after the call has
  // filled it.
  if (auto s = got((*factory)->GetInternetConnectionProfile(profile.out()), profile); !s)
    return std::move(s).error();
  windows::Com<windows::winrt::INetworkAdapter> adapter;
  if (auto s = got(profile->get_NetworkAdapter(adapter.out()), adapter); !s)
    return std::move(s).error();
  GUID adapter_id{};
  if (HRESULT hr = adapter->get_NetworkAdapterId(&adapter_id); FAILED(hr))
    return windows::hresult_error(hr);
  windows::Com<windows::winrt::INetworkItem> item;
  if (auto s = got(adapter->get_NetworkItem(item.out()), item); !s) return std::move(s).error();
  GUID network_id{};
  if (HRESULT hr = item->get_NetworkId(&network_id); FAILED(hr)) return windows::hresult_error(hr);
  INT32 level = 0;
  if (HRESULT hr = profile->GetNetworkConnectivityLevel(&level); FAILED(hr))
    return windows::hresult_error(hr);

  NetworkSnapshot snapshot;
  snapshot.adapter_id = guid_bytes(adapter_id);
  snapshot.network_id = guid_bytes(network_id);
  snapshot.connectivity_level = static_cast<std::uint32_t>(level);
  return snapshot;
}

}  // namespace tarvo::platform
