#pragma once

// The portal's XEncode cipher (an XXTEA variant with its own mixing function).

#include "core/secret_string.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvo::srun {

// One word per started group of four bytes, little-endian, missing bytes 0; with
// `append_length` one more word holds the byte count.
std::vector<std::uint32_t> bytes_to_le_words(std::string_view bytes, bool append_length);

// The cycle count for `word_count` words: 6 + 52 / word_count.
std::uint32_t xencode_cycles(std::size_t word_count);

// Encodes `message` (with its length word) under the first four words of `key`; 4n bytes out.
SecretString xencode(std::string_view message, std::string_view key);

}  // namespace tarvo::srun
