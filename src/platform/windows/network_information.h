#pragma once

#include "core/result.h"
#include "platform/windows/winrt_connectivity.h"

namespace tarvo::platform::windows {

// The activation factory of Windows.Networking.Connectivity.NetworkInformation. Obtained once and
// kept for the rest of the process; the caller does not release it.
Result<winrt::INetworkInformationStatics*> network_information();

}  // namespace tarvo::platform::windows
