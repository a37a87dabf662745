/*
 * Encrypts a message by splitting it into 32-bit words, mixing each word with its neighbours and
 * the key over several cycles, and writing the words out as little-endian bytes. The length word
 * is mixed like the others.
 */
#include "networking/srun/xencode.h"

namespace tarvo::srun {

std::vector<std::uint32_t> bytes_to_le_words(std::string_view bytes, bool append_length) {
  // Five bytes need (5 + 3) / 4 = 2 words, or 3 with the length.
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4 + (append_length ? 1 : 0), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    words[i / 4] |= byte << (8 * (i % 4));
  }
  if (append_length) words.back() = static_cast<std::uint32_t>(bytes.size());
  return words;
}

std::uint32_t xencode_cycles(std::size_t word_count) {
  // `word_count` must not be 0; the length word ensures that for xencode. Thirteen words give 10
  // cycles.
  return 6 + static_cast<std::uint32_t>(52 / word_count);
}

SecretString xencode(std::string_view message, std::string_view key) {
  auto v = bytes_to_le_words(message, true);
  auto k = bytes_to_le_words(key, false);
  // The mixing reads key words 0 to 3, so a shorter key is filled up with zeros.
  if (k.size() < 4) k.resize(4, 0);
  const std::size_t n = v.size();
  // z is the word before the current one, already mixed; starting with the last word closes the
  // ring.
  std::uint32_t z = v[n - 1];
  std::uint32_t sum = 0;
  for (auto cycles = xencode_cycles(n); cycles > 0; --cycles) {
    sum += 0x9E3779B9u;
    const std::uint32_t e = (sum >> 2) & 3;
    for (std::size_t p = 0; p < n; ++p) {
      const std::uint32_t y = v[(p + 1) % n];
      const std::uint32_t mx =
          ((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4) ^ sum ^ y) + (k[(p & 3) ^ e] ^ z);
      v[p] += mx;
      z = v[p];
    }
  }
  SecretString out;
  char bytes[4];
  for (const auto word : v) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    out.append(std::string_view(bytes, 4));
  }
  wipe(bytes, sizeof bytes);
  wipe(v.data(), v.size() * sizeof(std::uint32_t));
  wipe(k.data(), k.size() * sizeof(std::uint32_t));
  return out;
}

}  // namespace tarvo::srun
