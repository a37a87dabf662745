#include "platform/program_pages.h"

#include "platform/linux/resident_pages.h"

#include <elf.h>
#include <link.h>

namespace tarvo::platform {
namespace {

// The loader gives the program's base as a number.
const void* segment_address(const dl_phdr_info& program, const ElfW(Phdr) & segment) {
  return reinterpret_cast<const void*>(  // NOLINT(performance-no-int-to-ptr)
      program.dlpi_addr + segment.p_vaddr);
}

// Relocations that the loader wrote into read-only segments would be lost with their pages.
bool has_text_relocations(const dl_phdr_info& program) {
  for (ElfW(Half) i = 0; i < program.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = program.dlpi_phdr[i];
    if (segment.p_type != PT_DYNAMIC) continue;
    const auto* entry = static_cast<const ElfW(Dyn)*>(segment_address(program, segment));
    for (; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == DT_TEXTREL) return true;
      if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
    }
  }
  return false;
}

int release_read_only_segments(dl_phdr_info* program, std::size_t, void* status) {
  auto& result = *static_cast<Status*>(status);
  if (has_text_relocations(*program)) return 1;
  for (ElfW(Half) i = 0; i < program->dlpi_phnum && result; ++i) {
    const ElfW(Phdr)& segment = program->dlpi_phdr[i];
    // Only data the loader maps read-only; the part made read-only after relocation (RELRO)
    // lies in a writable segment and is left alone.
    if (segment.p_type != PT_LOAD || (segment.p_flags & (PF_W | PF_X)) != 0) continue;
    result =
        linux_detail::release_resident_pages(segment_address(*program, segment), segment.p_memsz);
  }
  // The program itself is listed first; the shared libraries are not ours to drop.
  return 1;
}

}  // namespace

Status release_program_data_pages() {
  Status result;
  ::dl_iterate_phdr(release_read_only_segments, &result);
  return result;
}

}  // namespace tarvo::platform
