#pragma once

// Base64 (RFC 4648, section 4, "=" padding) over the portal's own alphabet.

#include "core/result.h"
#include "core/secret_string.h"

#include <array>
#include <string_view>

namespace tarvo::srun {

inline constexpr std::string_view kPortalBase64Alphabet =
    "LVoJPiCN2R8G90yg+hmFHuacZ1OWMnrsSTXkYpUq/3dlbfKwv6xztjI7DeBE45QA";

inline constexpr const char* kInvalidAlphabet = "教工区认证使用的 Base64 字符集无效";

class PortalBase64 {
 public:
  // The alphabet must be 64 distinct printable ASCII characters, none of them "=".
  static Result<PortalBase64> build(std::string_view alphabet);
  SecretString encode(std::string_view bytes) const;

 private:
  PortalBase64() = default;
  std::array<char, 64> symbols_{};
};

// Encodes with kPortalBase64Alphabet.
Result<SecretString> srun_base64(std::string_view bytes);

}  // namespace tarvo::srun
