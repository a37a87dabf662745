#pragma once

// Ed25519 (RFC 8032, pure: no pre-hash, no context) and SHA-256, both through OpenSSL.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace tarvo::update {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
using Sha256 = std::array<std::uint8_t, 32>;

// 64 hexadecimal digits; nullopt for anything else (the empty setting included).
std::optional<PublicKey> parse_public_key_hex(std::string_view hex);

// Exactly 64 raw bytes.
std::optional<Signature> signature_from_bytes(std::string_view bytes);

bool verify_ed25519(const PublicKey& key, const Signature& signature, std::string_view message);

// The digest of the pieces one after another; nullopt when OpenSSL cannot allocate.
std::optional<Sha256> sha256(std::initializer_list<std::string_view> pieces);

}  // namespace tarvo::update
