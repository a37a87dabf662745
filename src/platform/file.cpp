#include "platform/file.h"

#include <algorithm>
#include <random>
#include <system_error>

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

namespace {

constexpr std::size_t kRandomChars = 6;

}  // namespace

std::string random_alphanumeric(std::size_t count) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string name;
  for (std::size_t i = 0; i < count; ++i) name += kChars[pick(rng)];
  return name;
}

std::string temp_file_prefix(std::string_view name) {
  std::string prefix = ".";
  prefix += name;
  prefix += '.';
  return prefix;
}

std::filesystem::path temp_file_path(const std::filesystem::path& target) {
  std::filesystem::path name = ".";
  name += target.filename();
  name += ".";
  name += random_alphanumeric(kRandomChars);
  return target.parent_path() / name;
}

bool is_temp_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomChars || !name.starts_with(prefix)) return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

namespace {

// Files go through remove_file, which also takes read-only ones on Windows; a link inside is
// deleted as itself, never followed.
void remove_tree(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() == std::filesystem::file_type::directory)
      remove_tree(it->path());
    else
      (void)remove_file(it->path());
  }
  std::filesystem::remove(dir, ec);
}

}  // namespace

void remove_temp_entries(const std::filesystem::path& dir, std::string_view prefix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name;
    try {
      const std::u8string u8 = it->path().filename().u8string();
      name.assign(u8.begin(), u8.end());
    } catch (const std::exception&) {
      continue;
    }
    if (!is_temp_name(name, prefix)) continue;
    std::error_code type_ec;
    const auto type = it->symlink_status(type_ec).type();
    if (type == std::filesystem::file_type::regular)
      (void)remove_file(it->path());
    else if (type == std::filesystem::file_type::directory)
      remove_tree(it->path());
  }
}

}  // namespace tarvo::platform
