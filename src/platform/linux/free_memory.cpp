#include "platform/free_memory.h"

#include <malloc.h>

namespace tarvo::platform {

// glibc keeps freed blocks above its adaptive mmap threshold in the arenas, beyond the reach of
// its own trimming; malloc_trim returns the free pages of every arena.
void release_free_heap() { malloc_trim(0); }

}  // namespace tarvo::platform
