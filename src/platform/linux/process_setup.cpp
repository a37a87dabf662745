#include "platform/process_setup.h"

#include <csignal>

namespace tarvo::platform {

void prepare_process() {
  // A closed stdout pipe or a peer that went away must be an error return, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tarvo::platform
