#pragma once

// The digests of the staff-zone login, written as lower-case hexadecimal. Every result is
// derived from the password, so each lives in a wiping buffer.

#include "core/secret_string.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace tarvo::srun {

// Two digits per byte from "0123456789abcdef", high half first.
SecretString hex_lower(std::span<const std::uint8_t> bytes);

// HMAC-MD5 (RFC 2104 over RFC 1321): a key longer than the 64-byte block is hashed first.
SecretString hmac_md5_hex(std::string_view key, std::string_view message);

// SHA-1 of the pieces written one after another with nothing between them.
SecretString sha1_hex(std::initializer_list<std::string_view> pieces);

}  // namespace tarvo::srun
