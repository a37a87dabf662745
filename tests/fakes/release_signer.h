#pragma once

// Signs test releases with a key made in the test, as the release process signs real ones
// (`openssl pkeyutl -sign -rawin`): Ed25519 over the whole file, 64 raw bytes.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvo::fakes {

class TestSigner {
 public:
  TestSigner() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
      throw std::runtime_error("Ed25519 key generation failed");
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
    std::size_t length = public_key_.size();
    EVP_PKEY_get_raw_public_key(key_.get(), public_key_.data(), &length);
  }

  // A fixed key from its 32-byte private seed, for signatures that must come out the same in
  // every run (the fuzz seeds).
  explicit TestSigner(const std::array<std::uint8_t, 32>& private_seed)
      : key_(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, private_seed.data(),
                                          private_seed.size()),
             EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("Ed25519 key import failed");
    std::size_t length = public_key_.size();
    EVP_PKEY_get_raw_public_key(key_.get(), public_key_.data(), &length);
  }

  // The raw 32-byte public key, as a build carries it.
  const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
      throw std::runtime_error("Ed25519 signing failed");
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
  std::array<std::uint8_t, 32> public_key_{};
};

}  // namespace tarvo::fakes
