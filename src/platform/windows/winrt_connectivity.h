/*
 * Lays out the virtual tables by which calls reach the system's network objects.
 * INetworkInformationStatics is the way in: it gives the current connection profile, which leads
 * to its adapter and from there to the network item. It also takes a handler object, which the
 * system calls back when the network status changes.
 */
#pragma once

// The few Windows Runtime interfaces of Windows.Networking.Connectivity that the network-status
// listener calls, declared by hand: mingw-w64 ships no header for them. Only the leading methods
// up to the last one called are declared; the rest of each table is never reached.

#include <winsock2.h>
#include <windows.h>

#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>

namespace tarvo::platform::windows::winrt {

// The order of declaration fixes each method's slot. IUnknown and IInspectable take slots 0 to 5,
// so get_NetworkId is 6 and GetNetworkTypes 7; moving or removing a method would send later calls
// to the wrong function.
struct INetworkItem : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_NetworkId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNetworkTypes(UINT32* value) = 0;
};

struct INetworkAdapter : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_OutboundMaxBitsPerSecond(UINT64* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InboundMaxBitsPerSecond(UINT64* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IanaInterfaceType(UINT32* value) = 0;
  // The three methods above keep this one in slot 9. As with other COM out pointers, the caller
  // must release the result.
  virtual HRESULT STDMETHODCALLTYPE get_NetworkItem(INetworkItem** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NetworkAdapterId(GUID* value) = 0;
};

struct IConnectionProfile : IInspectable {
  // The caller owns the returned string and frees it with WindowsDeleteString.
  virtual HRESULT STDMETHODCALLTYPE get_ProfileName(HSTRING* value) = 0;
  // NetworkConnectivityLevel: 0 none, 1 local access, 2 constrained, 3 internet access.
  virtual HRESULT STDMETHODCALLTYPE GetNetworkConnectivityLevel(INT32* value) = 0;
  // IInspectable takes the place of a result type not declared here; the slot and the pointer's
  // size stay the same.
  virtual HRESULT STDMETHODCALLTYPE GetNetworkNames(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionCost(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataPlanStatus(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NetworkAdapter(INetworkAdapter** value) = 0;
};

// The NetworkStatusChangedEventHandler delegate.
struct INetworkStatusChangedEventHandler : IUnknown {
  // Delegates derive from IUnknown alone, which puts Invoke in slot 3; an IInspectable base would
  // move it to 6.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender) = 0;
};

struct INetworkInformationStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionProfiles(IInspectable** value) = 0;
  // Can succeed and still give null when there is no internet connection, so the pointer needs its
  // own test.
  virtual HRESULT STDMETHODCALLTYPE GetInternetConnectionProfile(IConnectionProfile** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLanIdentifiers(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHostNames(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProxyConfigurationAsync(IInspectable* uri,
                                                               IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSortedEndpointPairs(IInspectable* pairs, INT32 options,
                                                           IInspectable** value) = 0;
  // The token is what remove_NetworkStatusChanged needs to end this registration, so it must be
  // kept.
  virtual HRESULT STDMETHODCALLTYPE add_NetworkStatusChanged(
      INetworkStatusChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NetworkStatusChanged(EventRegistrationToken token) = 0;
};

inline constexpr GUID kIidNetworkInformationStatics = {
    0x5074f851, 0x950d, 0x4165, {0x9c, 0x15, 0x36, 0x56, 0x19, 0x48, 0x1e, 0xea}};
// The handler's own QueryInterface has to answer to this id.
inline constexpr GUID kIidNetworkStatusChangedEventHandler = {
    0x71ba143f, 0x598e, 0x49d0, {0x84, 0xeb, 0x8f, 0xeb, 0xae, 0xdc, 0xc1, 0x95}};

}  // namespace tarvo::platform::windows::winrt
