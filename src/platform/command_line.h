#pragma once

#include <string>
#include <vector>

namespace tarvo::platform {

// The command words after the program path, in UTF-8. On Windows they are split from the
// process command line with the C runtime's rules; a lone surrogate keeps its three-byte form.
std::vector<std::string> command_line_words(int argc, char** argv);

}  // namespace tarvo::platform
