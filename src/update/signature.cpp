/*
 * Converts keys and signatures to fixed-size arrays and does the Ed25519 check and the SHA-256
 * digest through OpenSSL. Failures inside OpenSSL come out as false or nullopt, so a caller cannot
 * tell a bad signature from a check that could not run.
 */
#include "update/signature.h"

#include "core/hex.h"

#include <openssl/evp.h>

#include <memory>

namespace tarvo::update {
namespace {

// These deleters let unique_ptr free the OpenSSL objects on the early returns as well.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::optional<PublicKey> parse_public_key_hex(std::string_view hex) {
  PublicKey key{};
  // With the length fixed first, the loop can index both digits of each byte without further
  // bounds checks.
  if (hex.size() != key.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = hex::digit_value(hex[2 * i]);
    const int low = hex::digit_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "af" gives 10 * 16 + 15 = 175.
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

std::optional<Signature> signature_from_bytes(std::string_view bytes) {
  Signature signature{};
  if (bytes.size() != signature.size()) return std::nullopt;
  for (std::size_t i = 0; i < signature.size(); ++i)
    signature[i] = static_cast<std::uint8_t>(bytes[i]);
  return signature;
}

bool verify_ed25519(const PublicKey& key, const Signature& signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, KeyDeleter> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // No digest: Ed25519 hashes the message itself, in one pass.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a valid signature. OpenSSL may also return a negative value on error, which a
  // plain truth test would accept.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// The pieces are hashed as one stream without separators, so {"ab", "c"} and {"abc"} give the same
// digest.
std::optional<Sha256> sha256(std::initializer_list<std::string_view> pieces) {
  Sha256 digest{};
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  for (std::string_view piece : pieces)
    if (EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) != 1) return std::nullopt;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return std::nullopt;
  return digest;
}

}  // namespace tarvo::update
