/*
 * Hands unused C runtime heap memory back to the system.
 */
#include "platform/free_memory.h"

#include <malloc.h>

namespace tarvo::platform {

void release_free_heap() { _heapmin(); }

}  // namespace tarvo::platform
