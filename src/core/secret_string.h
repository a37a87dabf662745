#pragma once

// Text that must not linger in memory: a password, say.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

// Overwrites `size` bytes at `data` with zeros in a way the compiler keeps.
void wipe(void* data, std::size_t size);

// Owns its bytes in a buffer it wipes before freeing, on clear() and on growth. Copies are
// explicit (clone()); a moved-from SecretString is empty.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text);
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(SecretString&& other) noexcept;
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString();

  // Copies `s` and wipes its buffer, the short-string buffer included.
  static SecretString take(std::string&& s);

  SecretString clone() const { return SecretString(view()); }

  std::string_view view() const { return {data(), size_}; }
  // Always NUL-terminated.
  const char* data() const { return data_ ? data_ : ""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void append(std::string_view text);
  void clear();

  bool operator==(const SecretString& other) const;

 private:
  void reserve(std::size_t capacity);
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes usable for text; the buffer holds one more for the NUL
};

}  // namespace tarvo
