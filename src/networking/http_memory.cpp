/*
 * Routes OpenSSL's allocations to the wiping heap through thin adapters, which drop the source
 * file and line that OpenSSL passes along with its calls.
 */
#include "networking/http_memory.h"

#include "platform/wiping_heap.h"

#include <openssl/crypto.h>

namespace tarvo::http {

namespace {

void* tls_malloc(std::size_t size, const char*, int) { return platform::wiping_malloc(size); }

void* tls_realloc(void* block, std::size_t size, const char*, int) {
  return platform::wiping_realloc(block, size);
}

void tls_free(void* block, const char*, int) { platform::wiping_free(block); }

}  // namespace

Status clear_tls_memory_on_free() {
  if (CRYPTO_set_mem_functions(&tls_malloc, &tls_realloc, &tls_free) != 1)
    return AppError::message("OpenSSL has allocated memory before its allocator could be set");
  return {};
}

}  // namespace tarvo::http
