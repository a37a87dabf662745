#include "platform/process_setup.h"

namespace tarvo::platform {

// Windows raises no signal for a closed pipe, and console lines are written as UTF-16, so
// neither the signal handling nor the console code page needs changing.
void prepare_process() {}

}  // namespace tarvo::platform
