/*
 * Moves and releases the handles of files and entry holds, polls for file locks, and names,
 * recognises and clears away temporary entries. A temporary name is a prefix and six random
 * characters; the cleanup looks for that same form and takes a hold on an entry before it deletes
 * it, so entries still held by their maker are passed over.
 */
#include "platform/file.h"

#include "platform/temp_entry.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

namespace tarvo::platform {

// Emptying the source leaves one owner, so the handle is not closed twice.
File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the handle it is about to keep.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

Result<bool> File::lock_until(std::chrono::steady_clock::time_point deadline) {
  // Neither system waits for a lock with a time limit: it is asked for again at growing
  // intervals, short enough that a lock let go is taken soon after.
  constexpr auto kLongestPause = std::chrono::milliseconds(20);
  std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1);
  for (;;) {
    auto locked = try_lock();
    // The lock is tried before the clock is read, so a deadline already past still gets one
    // attempt. An error ends the wait at once.
    if (!locked || *locked) return locked;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Pauses run 1, 2, 4, 8, 16 and then 20 ms, the last cut to the time left, after which the
    // lock is tried once more.
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min<std::chrono::steady_clock::duration>(pause * 2, kLongestPause);
  }
}

EntryHold::EntryHold(EntryHold&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

EntryHold& EntryHold::operator=(EntryHold&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

EntryHold::~EntryHold() { release(); }

void EntryHold::release() noexcept {
  if (handle_ != -1) close_entry_hold(handle_);
  // Makes a second release, such as the destructor's after an explicit one, do nothing.
  handle_ = -1;
}

namespace {

constexpr std::size_t kRandomChars = 6;

}  // namespace

std::string random_alphanumeric(std::size_t count) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  // The bounds are inclusive and sizeof counts the closing zero: 63 - 2 = 61, the index of the
  // last of 62 characters.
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

// Must keep the form of temp_file_prefix, or the cleanup would miss these files: "a/log.txt" gives
// "a/.log.txt." and six characters.
std::filesystem::path temp_file_path(const std::filesystem::path& target) {
  std::filesystem::path name = ".";
  name += target.filename();
  name += ".";
  name += random_alphanumeric(kRandomChars);
  return target.parent_path() / name;
}

bool is_temp_name(std::string_view name, std::string_view prefix) {
  // The exact length keeps prefixes apart: ".a.b.Xy12Zq" starts with ".a." but has 11 characters,
  // not 9.
  if (name.size() != prefix.size() + kRandomChars || !name.starts_with(prefix)) return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

void remove_temp_entries(const std::filesystem::path& dir, std::string_view prefix) {
  std::error_code ec;
  // A directory that cannot be opened sets `ec`, and the loop does not run.
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name;
    try {
      const std::u8string u8 = it->path().filename().u8string();
      name.assign(u8.begin(), u8.end());
    } catch (const std::exception&) {
      // A name that cannot be converted to UTF-8 is passed over without ending the cleanup.
      continue;
    }
    if (!is_temp_name(name, prefix)) continue;
    std::error_code type_ec;
    // Does not follow links, so a link to a directory is seen as a link and stays.
    const auto type = it->symlink_status(type_ec).type();
    const bool directory = type == std::filesystem::file_type::directory;
    if (!directory && type != std::filesystem::file_type::regular) continue;
    // Held while it goes, so that its maker, were it still starting, takes another name.
    std::optional<EntryHold> stale = hold_unheld_entry(it->path(), directory);
    if (!stale) continue;
    remove_held_entry(*stale, it->path(), directory);
  }
}

}  // namespace tarvo::platform
