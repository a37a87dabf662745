#pragma once

#include "core/result.h"

#include <cstddef>

namespace tarvo::platform {

// Gives the system back the resident pages that lie wholly inside `[data, data + size)`; the
// next touch reads them in again from their file. Only for read-only data that a file backs
// (the program's own embedded resources): a written page would lose what was written.
Status release_resident_pages(const void* data, std::size_t size);

}  // namespace tarvo::platform
