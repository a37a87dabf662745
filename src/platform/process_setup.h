#pragma once

namespace tarvo::platform {

// Process-wide settings made first thing in main (signals, console code page).
void prepare_process();

}  // namespace tarvo::platform
