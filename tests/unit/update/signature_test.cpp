/*
 * Checks Ed25519 verification and SHA-256 against published answers, then varies the inputs to see
 * that changes are rejected. Keys are parsed from hex text, while signatures are taken as raw
 * bytes, so the hex constants for signatures pass through from_hex first.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::update {
namespace {

// Turns two digits at a time into one byte, "e5" into 0xe5. An unpaired last digit is dropped, and
// std::stoi throws if a pair does not start with a number.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// RFC 8032, section 7.1, tests 1 and 2.
constexpr const char* kKey1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kSig1 =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
    "46bd25bf5f0595bbe24655141438e7a100b";
constexpr const char* kKey2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
constexpr const char* kSig2 =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
    "d8c387b2eaeb4302aeeb00d291612bb0c00";

TEST(Ed25519, KnownAnswersVerify) {
  auto key1 = parse_public_key_hex(kKey1);
  auto sig1 = signature_from_bytes(from_hex(kSig1));
  ASSERT_TRUE(key1 && sig1);
  EXPECT_TRUE(verify_ed25519(*key1, *sig1, ""));
  auto key2 = parse_public_key_hex(kKey2);
  auto sig2 = signature_from_bytes(from_hex(kSig2));
  ASSERT_TRUE(key2 && sig2);
  // The second message is the single byte 0x72; the first is empty.
  EXPECT_TRUE(verify_ed25519(*key2, *sig2, "\x72"));
}

TEST(Ed25519, OneFlippedBitFails) {
  auto key = parse_public_key_hex(kKey2);
  auto sig = signature_from_bytes(from_hex(kSig2));
  ASSERT_TRUE(key && sig);
  // 0x73 differs from 0x72 in the lowest bit.
  EXPECT_FALSE(verify_ed25519(*key, *sig, "\x73"));
  // The explicit length keeps the zero byte, which a plain C string would lose. An appended zero
  // must count as a different message.
  EXPECT_FALSE(verify_ed25519(*key, *sig, std::string("\x72\x00", 2)));
  Signature flipped = *sig;
  flipped[10] ^= 0x01;
  EXPECT_FALSE(verify_ed25519(*key, flipped, "\x72"));
  PublicKey other = *key;
  other[0] ^= 0x80;
  EXPECT_FALSE(verify_ed25519(other, *sig, "\x72"));
}

TEST(Ed25519, KeysAndSignaturesHaveExactSizes) {
  EXPECT_FALSE(parse_public_key_hex(""));
  EXPECT_FALSE(parse_public_key_hex(std::string(kKey1).substr(2)));
  EXPECT_FALSE(parse_public_key_hex(std::string(kKey1) + "00"));
  // The length stays right here, so the refusal is due to the letter g, which is no hex digit.
  EXPECT_FALSE(parse_public_key_hex(std::string(kKey1).replace(0, 1, "g")));
  EXPECT_FALSE(signature_from_bytes(std::string(63, 'x')));
  EXPECT_FALSE(signature_from_bytes(std::string(65, 'x')));
  // Any 64 bytes are accepted at this stage; whether they form a valid signature is decided in
  // verify_ed25519.
  EXPECT_TRUE(signature_from_bytes(std::string(64, 'x')));
}

TEST(Sha256, KnownAnswerOverPieces) {
  // SHA-256("abc") = ba7816bf…
  auto digest = sha256({"a", "", "bc"});
  ASSERT_TRUE(digest);
  EXPECT_EQ((*digest)[0], 0xba);
  EXPECT_EQ((*digest)[1], 0x78);
  EXPECT_EQ((*digest)[31], 0xad);
}

}  // namespace
}  // namespace tarvo::update
