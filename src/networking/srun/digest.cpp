/*
 * Computes HMAC-MD5 and SHA-1 through OpenSSL and returns them as hexadecimal secrets. Both take
 * the same path: the raw digest lands in a stack array, hex_lower converts it, and the array is
 * wiped before returning. A failing OpenSSL step ends the process through stop, so a caller does
 * not get a partial digest.
 */
#include "networking/srun/digest.h"

#include "core/hex.h"
#include "platform/console.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace tarvo::srun {
namespace {

// OpenSSL refusing MD5, SHA-1 or HMAC means a broken installation, not a condition a login can
// handle.
[[noreturn]] void stop(std::string_view what) {
  platform::console_println(what);
  std::abort();
}

}  // namespace

SecretString hex_lower(std::span<const std::uint8_t> bytes) {
  SecretString out;
  for (const auto b : bytes) {
    // The byte 0xAF splits into the indices 10 and 15, giving "af". The pair has no terminating
    // NUL, hence the explicit length in the append.
    const char pair[2] = {hex::kLowerDigits[b >> 4], hex::kLowerDigits[b & 0x0F]};
    out.append(std::string_view(pair, 2));
  }
  return out;
}

SecretString hmac_md5_hex(std::string_view key, std::string_view message) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                        &EVP_MAC_free);
  if (!mac) stop("HMAC should be available");
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                &EVP_MAC_CTX_free);
  // OpenSSL takes this parameter through a non-const pointer, so the name sits in a writable array
  // that has to live until EVP_MAC_init has read it. The size 0 below makes OpenSSL measure the
  // string itself.
  char digest_name[] = "MD5";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end()};
  // A null key pointer would mean "keep the previous key", not "empty key".
  static constexpr unsigned char kNoBytes[1] = {0};
  const auto* key_bytes =
      key.empty() ? kNoBytes : reinterpret_cast<const unsigned char*>(key.data());
  std::array<std::uint8_t, 16> out{};
  std::size_t out_len = 0;
  // The chain stops at the first failure, so no step runs on a null or uninitialised context.
  if (!ctx || !EVP_MAC_init(ctx.get(), key_bytes, key.size(), params) ||
      !EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(message.data()),
                      message.size()) ||
      !EVP_MAC_final(ctx.get(), out.data(), &out_len, out.size()) || out_len != out.size()) {
    stop("HMAC-MD5 should compute");
  }
  auto hex = hex_lower(out);
  // A plain memset on an array about to go out of scope could be optimised away; OPENSSL_cleanse
  // is not.
  OPENSSL_cleanse(out.data(), out.size());
  return hex;
}

SecretString sha1_hex(std::initializer_list<std::string_view> pieces) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || !EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr)) stop("SHA-1 should compute");
  // Piece boundaries leave no trace: "ab" followed by "c" hashes the same as "abc".
  for (const auto piece : pieces) {
    if (!EVP_DigestUpdate(ctx.get(), piece.data(), piece.size())) stop("SHA-1 should compute");
  }
  std::array<std::uint8_t, 20> out{};
  unsigned int out_len = 0;
  if (!EVP_DigestFinal_ex(ctx.get(), out.data(), &out_len) || out_len != out.size()) {
    stop("SHA-1 should compute");
  }
  auto hex = hex_lower(out);
  OPENSSL_cleanse(out.data(), out.size());
  return hex;
}

}  // namespace tarvo::srun
