#pragma once

#include "core/app_error.h"

#include <winsock2.h>
#include <windows.h>

namespace tarvo::platform::windows {

// A failed COM or Windows call: the error information the call left on the thread (or the
// system's text for the code) and the HRESULT.
AppError hresult_error(HRESULT hr);
// The thread's last error as an HRESULT.
HRESULT last_error_hresult();

}  // namespace tarvo::platform::windows
