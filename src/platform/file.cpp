#include "platform/file.h"

#include <random>

namespace tarvo::platform {

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

std::string random_alphanumeric(std::size_t count) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string name;
  for (std::size_t i = 0; i < count; ++i) name += kChars[pick(rng)];
  return name;
}

std::string temp_file_name() { return ".tmp" + random_alphanumeric(6); }

}  // namespace tarvo::platform
