#include "app/run_app.h"

namespace tarvo {

Result<std::uint8_t> run_app(LaunchMode) { return std::uint8_t{0}; }

}  // namespace tarvo
