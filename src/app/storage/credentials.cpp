/*
 * Converts an account and password to one length-prefixed blob and back, and moves that blob
 * through a CredentialBackend. Writing goes from the blank check through encoding and the size
 * limit to write_blob; reading copies the blob inside the backend's callback and decodes it once
 * read_blob has returned. Both directions apply the same blank rule, so a stored blank pair is an
 * error and not "nothing stored". Intermediate plaintext sits in buffers that are wiped on every
 * return path. Failures of each stage end up as one CredentialError, which renders either as a
 * user message or as a debug form.
 */
#include "app/storage/credentials.h"

#include "core/encoding.h"

#include <cstdio>

namespace tarvo::storage {
namespace {

std::string hresult_text(std::uint32_t hr) {
  // "0x" plus eight digits and the terminator take 11 bytes, so the text always fits; 5 becomes
  // 0x00000005.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// Unicode White_Space, the set a Unicode-aware trim removes.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// `s` is valid UTF-8.
bool only_white_space(std::string_view s) {
  // An empty string never enters the loop and counts as white space only, which is how an empty
  // account is found blank.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length and, once masked, the top bits of the code point. E3
    // 80 80 has length 3 and starts as 3; two shifts by six give 0x3000, which is white space.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    // The bound on i + k keeps a sequence cut off at the end from being read past the string.
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!is_white_space(cp)) return false;
    i += len;
  }
  return true;
}

// Bytes a length prefix takes at seven bits per byte: 127 needs 1, 128 needs 2, 16384 needs 3.
// encode_credential_blob relies on this matching what the writer emits.
std::size_t varint_size(std::size_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

// A byte buffer that is wiped before it is released.
class WipedBytes {
 public:
  // Callers must pass the full size up front: growing past it would reallocate and free the old
  // block without wiping it.
  explicit WipedBytes(std::size_t capacity) { bytes_.reserve(capacity); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  // Wipes the whole capacity, not just size(), so bytes left behind by longer earlier content go
  // too.
  ~WipedBytes() { wipe(bytes_.data(), bytes_.capacity()); }
  encoding::Bytes& bytes() { return bytes_; }

 private:
  encoding::Bytes bytes_;
};

class SystemCredentialBackend final : public CredentialBackend {
 public:
  Result<bool, platform::CredentialStoreError> read_blob(
      const platform::CredentialBlobSink& sink, const platform::PromptNotice& asking) override {
    return platform::read_credential_blob(sink, asking);
  }
  Result<void, platform::CredentialStoreError> write_blob(
      std::span<const std::uint8_t> blob) override {
    return platform::write_credential_blob(blob);
  }
};

}  // namespace

std::string CredentialError::text() const {
  struct Visitor {
    std::string operator()(const EmptyCredentials&) const { return "校园网账号和密码不能为空"; }
    std::string operator()(const Encoding& e) const { return "无法解析系统凭据：" + e.description; }
    std::string operator()(const Platform& p) const {
      if (p.kind == Platform::Kind::Windows)
        return "Windows 凭据管理器返回 HRESULT " + hresult_text(p.hresult);
      return "Secret Service 返回错误：" + p.message;
    }
    std::string operator()(const TooLarge& t) const {
      return "凭据大小为 " + std::to_string(t.size) + " 字节，超过 Windows 凭据管理器的 " +
             std::to_string(t.limit) + " 字节上限";
    }
  };
  // The visitor needs an overload for every alternative, so a new error kind has to be handled
  // here and in debug() before this compiles.
  return std::visit(Visitor{}, value_);
}

std::string CredentialError::debug() const {
  struct Visitor {
    std::string operator()(const EmptyCredentials&) const { return "EmptyCredentials"; }
    std::string operator()(const Encoding& e) const {
      return "Encoding(\n    \"" + e.description + "\",\n)";
    }
    std::string operator()(const Platform& p) const {
      if (p.kind == Platform::Kind::Windows)
        return "Windows(\n    " + hresult_text(p.hresult) + ",\n)";
      return "SecretService(\n    \"" + p.message + "\",\n)";
    }
    std::string operator()(const TooLarge& t) const {
      return "TooLarge {\n    limit: " + std::to_string(t.limit) +
             ",\n    size: " + std::to_string(t.size) + ",\n}";
    }
  };
  return std::visit(Visitor{}, value_);
}

AppError credential_error_with_context(const CredentialError& error, std::string message) {
  // Only the rendered text goes into the AppError; the variant does not, so code that must tell
  // the kinds apart has to do so before this call.
  return AppError::source(error.text()).context(std::move(message));
}

bool is_blank_credentials(std::string_view account, std::string_view password) {
  // The rule is uneven on purpose of content: an account of spaces is blank, but a password of
  // spaces is accepted because only its length is tested.
  return only_white_space(account) || password.empty();
}

SecretString encode_credential_blob(const Credentials& c) {
  const std::string_view password = c.password.view();
  // Account "ab" with password "xyz" gives 1 + 2 + 1 + 3 = 7 bytes.
  const std::size_t size = varint_size(c.account.size()) + c.account.size() +
                           varint_size(password.size()) + password.size();
  // Reserved to the exact size, so the buffer never moves and leaves no copy behind.
  WipedBytes buffer(size);
  encoding::Writer w(buffer.bytes());
  // The blob has no field tags, so this order must stay the one decode_credential_blob reads.
  w.put_string(c.account);
  w.put_string(password);
  SecretString out;
  out.append(std::string_view(reinterpret_cast<const char*>(buffer.bytes().data()),
                              buffer.bytes().size()));
  return out;
}

Result<Credentials, CredentialError> decode_credential_blob(std::span<const std::uint8_t> blob) {
  encoding::Reader r(blob);
  auto account = r.get_string();
  if (!account) return CredentialError(CredentialError::Encoding{account.error().full_form()});
  Credentials c;
  c.account = std::move(account.value());
  // Taken as raw bytes, so the UTF-8 check has to follow here, before the text enters the result.
  auto password = r.get_bytes();
  if (!password) return CredentialError(CredentialError::Encoding{password.error().full_form()});
  const std::string_view pw(reinterpret_cast<const char*>(password->data()), password->size());
  if (!encoding::is_valid_utf8(pw))
    return CredentialError(CredentialError::Encoding{encoding::kInvalidUtf8});
  // Trailing bytes reject the blob as a whole; no partial result is returned.
  if (!r.at_end())
    return CredentialError(CredentialError::Encoding{"unexpected data after the credentials"});
  c.password.append(pw);
  if (is_blank_credentials(c.account, c.password.view()))
    return CredentialError(CredentialError::EmptyCredentials{});
  return c;
}

CredentialBackend& system_credential_backend() {
  // Never destroyed: threads that outlive main may still read the account.
  static auto* backend = new SystemCredentialBackend;
  // The static is initialised once on the first call, even when several threads arrive together.
  return *backend;
}

Result<std::optional<Credentials>, CredentialError> read_credentials(
    CredentialBackend& backend, const platform::PromptNotice& asking) {
  std::optional<WipedBytes> copy;
  auto found = backend.read_blob(
      [&](std::span<const std::uint8_t> blob) {
        // Reserving the blob's size first lets assign fill the buffer without reallocating, so
        // this remains the only block to wipe.
        copy.emplace(blob.size());
        copy->bytes().assign(blob.begin(), blob.end());
      },
      asking);
  if (!found) return CredentialError(std::move(found).error());
  // Either a false result or a callback that never ran means there is nothing to decode.
  if (!*found || !copy) return std::optional<Credentials>{};
  auto decoded = decode_credential_blob(copy->bytes());
  if (!decoded) return std::move(decoded).error();
  return std::optional<Credentials>(std::move(decoded.value()));
}

Result<void, CredentialError> write_credentials(const Credentials& c, CredentialBackend& backend) {
  // Checked before encoding, so a blank pair never reaches the backend and leaves the stored blob
  // as it was.
  if (is_blank_credentials(c.account, c.password.view()))
    return CredentialError(CredentialError::EmptyCredentials{});
  const SecretString blob = encode_credential_blob(c);
  // The limit applies to the encoded form, length prefixes included; a blob of exactly the limit
  // passes.
  if (blob.size() > platform::kCredentialBlobLimit)
    return CredentialError(CredentialError::TooLarge{platform::kCredentialBlobLimit, blob.size()});
  auto written = backend.write_blob(
      std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
  if (!written) return CredentialError(std::move(written).error());
  return {};
}

}  // namespace tarvo::storage
