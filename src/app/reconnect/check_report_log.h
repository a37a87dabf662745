#pragma once

#include "app/reconnect/check_types.h"

namespace tarvo::reconnect {

// Records a finished check with the reason it was started; a timer check that finds the
// computer online writes nothing.
void log_check_report(const CheckReport& report);

}  // namespace tarvo::reconnect
