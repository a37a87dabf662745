#include "platform/ncsi_policy.h"

#include <cerrno>

namespace tarvo::platform {

// Linux has no such policy: the state is reported unknown and never changed.
Result<bool> read_ncsi_policy() { return AppError::os(ENOTSUP); }

Status run_elevated_ncsi_change(bool) { return AppError::os(ENOTSUP); }

}  // namespace tarvo::platform
