#include "platform/credential_store.h"

#include "platform/windows/wide.h"

#include <winsock2.h>
#include <windows.h>
#include <wincred.h>

namespace tarvo::platform {
namespace {

constexpr std::uint32_t kNotFound = 0x80070490;

// The last error as an HRESULT: Win32 codes in the FACILITY_WIN32 form, negative values as
// they are, and 0 as 0.
std::uint32_t last_error_hresult() {
  const DWORD error = GetLastError();
  if (static_cast<LONG>(error) <= 0) return static_cast<std::uint32_t>(error);
  return 0x80070000u | (error & 0xFFFFu);
}

CredentialStoreError windows_error(std::uint32_t hr) {
  return {CredentialStoreError::Kind::Windows, hr, {}};
}

std::wstring target_name() { return windows::to_wide(kCredentialTarget); }

}  // namespace

// The Credential Manager never asks the person, so nothing is ever told to `asking`.
Result<bool, CredentialStoreError> read_credential_blob(const CredentialBlobSink& sink,
                                                        const PromptNotice& /*asking*/) {
  const std::wstring target = target_name();
  PCREDENTIALW cred = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    const std::uint32_t hr = last_error_hresult();
    if (hr == kNotFound) return false;
    return windows_error(hr);
  }
  sink(std::span<const std::uint8_t>(cred->CredentialBlob, cred->CredentialBlobSize));
  if (cred->CredentialBlob) SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
  CredFree(cred);
  return true;
}

Result<void, CredentialStoreError> write_credential_blob(std::span<const std::uint8_t> blob) {
  std::wstring target = target_name();
  CREDENTIALW cred{};
  cred.Flags = 0;
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target.data();
  cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
  cred.CredentialBlob = const_cast<LPBYTE>(blob.data());
  cred.Persist = CRED_PERSIST_ENTERPRISE;
  if (!CredWriteW(&cred, 0)) return windows_error(last_error_hresult());
  return {};
}

// Nothing here ever asks the person.
void dismiss_credential_prompts() {}

}  // namespace tarvo::platform
