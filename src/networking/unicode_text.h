#pragma once

#include <string>
#include <string_view>

namespace tarvo::unicode_text {

// Removes leading and trailing Unicode White_Space from UTF-8 text (U+FEFF is not white space).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Reads bytes as UTF-8, each maximal invalid subsequence becoming one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tarvo::unicode_text
