#pragma once

#include "logging/log_record.h"

#include <vector>

namespace tarvo::test_support {

// Every record logged in this process since the last call. The first call installs the
// process-wide log sender, which stays for the rest of the test binary.
std::vector<LogRecord> take_log_records();

}  // namespace tarvo::test_support
