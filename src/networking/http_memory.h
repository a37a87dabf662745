#pragma once

#include "core/result.h"

namespace tarvo::http {

// Gives OpenSSL allocation functions that clear every block before freeing it, so that TLS
// records and digests of the password do not linger on the heap. OpenSSL takes them only before
// its first allocation (libcurl's initialisation is one): call first in main. libcurl gets the
// same functions when it is initialised.
Status clear_tls_memory_on_free();

}  // namespace tarvo::http
