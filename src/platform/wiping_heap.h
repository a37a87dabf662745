#pragma once

#include <cstddef>

namespace tarvo::platform {

// The C heap with every block cleared before it goes back: libraries that copy the password
// into buffers of their own (request buffers, TLS records) are given these in place of
// malloc and free.
void* wiping_malloc(std::size_t size);
void* wiping_calloc(std::size_t count, std::size_t size);
// Moves into a new block and clears the old one, which realloc would free uncleared. Size 0
// frees the block and gives null.
void* wiping_realloc(void* block, std::size_t size);
char* wiping_strdup(const char* text);
void wiping_free(void* block);

// The usable size of a block of the C heap (each system's own query).
std::size_t heap_block_size(void* block);

}  // namespace tarvo::platform
