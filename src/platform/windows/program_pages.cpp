#include "platform/program_pages.h"

#include <winsock2.h>
#include <windows.h>

namespace tarvo::platform {

Status release_program_data_pages() {
  auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const DWORD kind = section->Characteristics;
    if ((kind & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE)) != 0) continue;
    if (section->Misc.VirtualSize == 0) continue;
    // Unlocking pages that were never locked takes them out of the working set; the call then
    // reports ERROR_NOT_LOCKED, which is the expected answer here.
    if (VirtualUnlock(const_cast<BYTE*>(base + section->VirtualAddress),
                      section->Misc.VirtualSize)) {
      continue;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_NOT_LOCKED) return AppError::os(static_cast<int>(error));
  }
  return {};
}

}  // namespace tarvo::platform
