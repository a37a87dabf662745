#pragma once

#include "core/result.h"

#include <cstddef>

namespace tarvo::platform::linux_detail {

// Drops the resident pages that lie wholly inside `[data, data + size)`; the next touch reads
// them in again from their file. Only for pages of a private file mapping that were never
// written: a written page would lose what was written.
Status release_resident_pages(const void* data, std::size_t size);

}  // namespace tarvo::platform::linux_detail
