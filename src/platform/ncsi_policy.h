#pragma once

#include "core/result.h"

#include <string>

namespace tarvo::platform {

// The machine-wide policy that stops Windows' active connectivity probe (and with it the
// captive-portal pop-up). Linux has no counterpart: reading it always fails there.

inline constexpr const char* kNcsiPolicyKey =
    "SOFTWARE\\Policies\\Microsoft\\Windows\\NetworkConnectivityStatusIndicator";
inline constexpr const char* kNcsiPolicyValue = "NoActiveProbe";

// Whether the policy value is set to a non-zero number; a missing key or value is false.
Result<bool> read_ncsi_policy();

// Sets (disable = true) or deletes the value through the system's reg.exe, elevated with the
// user's consent, and waits for it; every failure carries its context. Does not verify.
Status run_elevated_ncsi_change(bool disable);

// reg.exe's parameters, from fixed texts only.
inline std::string ncsi_reg_parameters(bool disable) {
  std::string p = disable ? "ADD" : "DELETE";
  p += " \"HKLM\\";
  p += kNcsiPolicyKey;
  p += "\" /v ";
  p += kNcsiPolicyValue;
  p += ' ';
  if (disable) p += "/t REG_DWORD /d 1 ";
  p += "/f /reg:64";
  return p;
}

}  // namespace tarvo::platform
