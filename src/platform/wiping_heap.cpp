/*
 * Allocates from the C heap and overwrites each block before freeing it, taking the length from
 * the heap itself, so the blocks passed in must come from that heap.
 */
#include "platform/wiping_heap.h"

#include "core/secret_string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarvo::platform {

void* wiping_malloc(std::size_t size) { return std::malloc(size); }

void* wiping_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

void* wiping_realloc(void* block, std::size_t size) {
  if (block == nullptr) return std::malloc(size);
  if (size == 0) {
    wiping_free(block);
    return nullptr;
  }
  const std::size_t old_size = heap_block_size(block);
  void* moved = std::malloc(size);
  // The old block stays allocated and unchanged, still the caller's to free.
  if (moved == nullptr) return nullptr;
  // Growing from 16 to 64 bytes copies 16, and so does shrinking from 64 to 16.
  std::memcpy(moved, block, std::min(old_size, size));
  wiping_free(block);
  return moved;
}

char* wiping_strdup(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void wiping_free(void* block) {
  if (block == nullptr) return;
  wipe(block, heap_block_size(block));
  std::free(block);
}

}  // namespace tarvo::platform
