#pragma once

#include "core/result.h"

namespace tarvo::platform {

// Gives the system back the resident pages of the program's own read-only data: the embedded
// resources (fonts, compiled QML, pictures) and constant tables, not its code and nothing it
// writes. They are read in again from the executable's file on the next touch.
Status release_program_data_pages();

}  // namespace tarvo::platform
