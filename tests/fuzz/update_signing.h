#pragma once

// The release key of the signature target and its seeds: a fixed key, so that the signature in
// the corpus is the one the target's key accepts, and the file it signs.

#include "release_signer.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvo::fuzz {

inline constexpr std::array<std::uint8_t, 32> kSigningSeed = {
    0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
    0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};

inline constexpr std::string_view kSignedFile =
    "\x7f"
    "ELF tarvo 0.0.9";

}  // namespace tarvo::fuzz
