/*
 * Keeps text in an owned heap buffer that is zeroed over its whole capacity, terminator included,
 * before it is freed or when it is cleared. Text enters through append(), which calls reserve()
 * when the buffer is too small, and discarded buffers go through release().
 */
#include "core/secret_string.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace tarvo {

void wipe(void* data, std::size_t size) {
  // Volatile stores count as side effects, so they are not dropped even if the buffer is freed
  // next.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SecretString::SecretString(std::string_view text) { append(text); }

SecretString::SecretString(SecretString&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

SecretString::~SecretString() { release(); }

SecretString SecretString::take(std::string&& s) {
  SecretString secret(s);
  // Growing to the capacity never reallocates and makes every byte of the buffer writable.
  s.resize(s.capacity());
  wipe(s.data(), s.size());
  s.clear();
  return secret;
}

void SecretString::append(std::string_view text) {
  if (text.empty()) return;
  if (size_ + text.size() > capacity_) {
    std::size_t wanted = size_ + text.size();
    // Doubling keeps repeated small appends cheap: with capacity 5 full, adding 1 byte wants 6, so
    // 10 is reserved. A first append gets exactly its own length.
    reserve(wanted < 2 * capacity_ ? 2 * capacity_ : wanted);
  }
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
  data_[size_] = '\0';
}

void SecretString::clear() {
  if (data_) wipe(data_, capacity_ + 1);
  size_ = 0;
}

bool SecretString::operator==(const SecretString& other) const {
  if (size_ != other.size_) return false;
  // Compares every byte, so the time taken does not tell where the first difference is.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    diff |= static_cast<unsigned char>(data_[i] ^ other.data_[i]);
  }
  return diff == 0;
}

void SecretString::reserve(std::size_t capacity) {
  // Allocating first means a throwing new leaves the old text intact.
  char* fresh = new char[capacity + 1];
  if (data_) std::memcpy(fresh, data_, size_);
  fresh[size_] = '\0';
  // release() zeroes size_, so the length is saved across it.
  std::size_t size = size_;
  release();
  data_ = fresh;
  size_ = size;
  capacity_ = capacity;
}

void SecretString::release() {
  if (data_) {
    wipe(data_, capacity_ + 1);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace tarvo
