#pragma once

namespace tarvo::platform {

// Hands back to the system the free memory that the C heap keeps for later, in every thread's
// share of it: what a burst of large buffers leaves behind once they are freed.
void release_free_heap();

}  // namespace tarvo::platform
