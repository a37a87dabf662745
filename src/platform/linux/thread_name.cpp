#include "platform/thread_name.h"

#include <pthread.h>

namespace tarvo::platform {

void set_current_thread_name(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace tarvo::platform
