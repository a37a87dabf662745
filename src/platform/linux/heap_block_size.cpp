/*
 * Gives the block's usable size, which may exceed the requested size.
 */
#include "platform/wiping_heap.h"

#include <malloc.h>

namespace tarvo::platform {

std::size_t heap_block_size(void* block) { return malloc_usable_size(block); }

}  // namespace tarvo::platform
