/*
 * Turns bytes into padded Base64 text over a set of 64 symbols chosen by the caller. A symbol
 * table is checked while it is built, and the private constructor means that build() is the way to
 * get one, so encoding can index it without further checks. The helper at the end builds the
 * portal's table on each call and passes a build failure on to its caller.
 */
#include "networking/srun/portal_base64.h"

namespace tarvo::srun {

Result<PortalBase64> PortalBase64::build(std::string_view alphabet) {
  auto invalid = [](const char* why) { return AppError::message(why).context(kInvalidAlphabet); };
  if (alphabet.size() != 64) return invalid("the alphabet does not have 64 characters");
  std::array<bool, 128> seen{};
  PortalBase64 encoder;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    const auto c = static_cast<unsigned char>(alphabet[i]);
    // Must run before the lookup in `seen`: it keeps c at or below 0x7E, within the 128 entries.
    if (c < 0x20 || c > 0x7E) return invalid("the alphabet holds a non-printable character");
    if (c == '=') return invalid("the alphabet holds the padding character \"=\"");
    if (seen[c]) return invalid("the alphabet holds a character twice");
    seen[c] = true;
    encoder.symbols_[i] = static_cast<char>(c);
  }
  return encoder;
}

SecretString PortalBase64::encode(std::string_view bytes) const {
  SecretString out;
  char quad[4];
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // The step through unsigned char keeps bytes from 0x80 up from sign-extending into the other
    // bits of the group.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) {
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    quad[0] = symbols_[(group >> 18) & 0x3F];
    quad[1] = symbols_[(group >> 12) & 0x3F];
    // One leftover byte gives two symbols and two "=", two give three and one. A lone 0xFF uses
    // symbols 63 and 48.
    quad[2] = left > 1 ? symbols_[(group >> 6) & 0x3F] : '=';
    quad[3] = left > 2 ? symbols_[group & 0x3F] : '=';
    out.append(std::string_view(quad, 4));
  }
  wipe(quad, sizeof quad);
  return out;
}

Result<SecretString> srun_base64(std::string_view bytes) {
  auto encoder = PortalBase64::build(kPortalBase64Alphabet);
  if (!encoder) return std::move(encoder).error();
  return encoder->encode(bytes);
}

}  // namespace tarvo::srun
