#pragma once

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform {

// What a copy of a program file takes over from it: the permission bits (0777, never the set-id
// bits) on Linux, the read-only attribute on Windows.
struct FileAttributes {
  std::uint32_t bits = 0;
};

struct TempFile;

// An open regular file, closed when the object goes. Descriptors are never inherited by
// child processes. Every failure is the system's own error (`AppError::os`).
class File {
 public:
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens for reading and writing, creating the file when it is missing (on Linux for its owner
  // alone, 0600), never truncating it; others may read, write and delete it meanwhile. Never
  // through a final symbolic link.
  static Result<File> open_or_create(const std::filesystem::path& path);
  // Creates a file that must not exist yet (IoKind::AlreadyExists otherwise), for reading and
  // writing; others may read, write and delete it meanwhile.
  static Result<File> create_new(const std::filesystem::path& path);
  // Opens an existing file for reading only.
  static Result<File> open_read(const std::filesystem::path& path);
  // Opens an existing file for reading and writing; a missing file is an error (NotFound).
  // Never through a final symbolic link.
  static Result<File> open_existing(const std::filesystem::path& path);
  // Each open refuses anything but a regular file (directory, FIFO, device) without waiting
  // on it, with an error of kind IoKind::Other. The two that write refuse a symbolic link (on
  // Windows any reparse point) the same way, whether or not it leads anywhere, and leave its
  // target as it was: a link planted in the program's directory must not redirect our writes.

  // Reads at most `limit` bytes from offset 0; fewer only at the end of the file. The file
  // position afterwards is unspecified: seek before writing.
  Result<std::vector<std::uint8_t>> read_prefix(std::size_t limit);
  Result<std::uint64_t> size() const;
  Status set_size(std::uint64_t size);
  Status seek(std::uint64_t offset);
  // Writes every byte at the current position (retrying short writes).
  Status write_all(std::span<const std::uint8_t> data);
  // Flushes the file's data to the disk.
  Status sync();
  // Gives the file attributes read from another one; time stamps stay as they are.
  Status apply_attributes(const FileAttributes& attributes);
  // Takes away what the file's mode grants to others than its owner (the group and other bits
  // on Linux). Nothing changes on Windows, where a file's access comes from its directory's.
  Status restrict_to_owner();

  // An advisory lock of the file, between its opens in any process; reading and writing stay as
  // they are. Held until unlock() or the close, never inherited. try_lock() does not wait, and
  // is false while another open holds it; lock_until() waits for it until `deadline`, and is
  // false when another open still held it then. A file holds at most one lock.
  Result<bool> try_lock();
  Result<bool> lock_until(std::chrono::steady_clock::time_point deadline);
  Status unlock();
  // Whether `path` leads to this very file now: false once it was deleted, or another file was
  // moved into its name.
  Result<bool> is_at(const std::filesystem::path& path) const;

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  void close() noexcept;

  // A descriptor on Linux, a HANDLE on Windows; -1 when there is none.
  std::intptr_t handle_ = -1;

  friend Result<TempFile> create_temp_file(const std::filesystem::path& target);
  // One name `create_temp_file` tries for `target`.
  std::filesystem::path temp_file_path(const std::filesystem::path& target);
};

Result<FileAttributes> read_file_attributes(const std::filesystem::path& path);

// `count` random letters and digits.
std::string random_alphanumeric(std::size_t count);

// A maker's hold on a temporary file or directory of its own, for as long as the entry lives:
// remove_temp_entries in any process leaves a held entry alone. A default one holds nothing.
class EntryHold {
 public:
  EntryHold() = default;
  EntryHold(EntryHold&& other) noexcept;
  EntryHold& operator=(EntryHold&& other) noexcept;
  EntryHold(const EntryHold&) = delete;
  EntryHold& operator=(const EntryHold&) = delete;
  ~EntryHold();

  // Lets go; the entry is a leftover from then on.
  void release() noexcept;

 private:
  explicit EntryHold(std::intptr_t handle) : handle_(handle) {}

  // A descriptor on Linux, a HANDLE on Windows; -1 when there is none.
  std::intptr_t handle_ = -1;

  friend struct EntryHoldAccess;
};

struct TempDirectory {
  std::filesystem::path path;
  EntryHold hold;
};

// Creates the directory `dir`/`prefix` + six random letters and digits, drawing another name
// while one is taken, and holds it.
Result<TempDirectory> create_temp_dir(const std::filesystem::path& dir, std::string_view prefix);

// The staging directories of downloaded updates, beside the executable, are named this and six
// random letters and digits.
inline constexpr std::string_view kUpdateStagingPrefix = ".tarvo-update-";

// A new file that nobody else has opened, in the directory it was asked for.
struct TempFile {
  File file;
  std::filesystem::path path;
};

// How the temporary files of a file named `name` begin: ".", the name, ".".
std::string temp_file_prefix(std::string_view name);
// Creates a temporary file beside `target` that is to take its place: its temp_file_prefix and
// six random letters and digits, made exclusively (a name already taken gives another), opened
// for reading and writing, marked temporary where the system has that, and locked (File::lock):
// its lock is its maker's hold until the file is unlocked or closed.
Result<TempFile> create_temp_file(const std::filesystem::path& target);
// One name `create_temp_file` tries for `target`.
std::filesystem::path temp_file_path(const std::filesystem::path& target);

// Whether `name` is `prefix` and six letters and digits, a name that create_temp_file or
// create_temp_dir gives.
bool is_temp_name(std::string_view name, std::string_view prefix);
// Deletes what a killed run left in `dir` under the temporary names of `prefix`: files, and
// directories with everything in them, each only when it can be held without waiting, so that
// the live entries of another process on the same directory stay. Links and any other name
// stay. Failures are ignored; what could not be deleted waits for the next start.
void remove_temp_entries(const std::filesystem::path& dir, std::string_view prefix);

// Whether replace_file may move a file over one that a handle still has open: Windows refuses.
#ifdef _WIN32
inline constexpr bool kReplacesOpenFiles = false;
#else
inline constexpr bool kReplacesOpenFiles = true;
#endif

// Moves `from` to `to`, replacing `to` when it exists. Files from `create_temp_file` lose
// their temporary mark first; a handle open on `from` stays usable and then refers to `to`.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `from` to `to` only when `to` does not exist: otherwise fails with
// IoKind::AlreadyExists and leaves both untouched. Clears the temporary mark like replace_file.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes the file at `path`.
Status remove_file(const std::filesystem::path& path);

// Where `replace_keeping_backup` stopped, and what it left behind.
struct ReplaceFailure {
  enum class Step {
    Backup,  // no backup was made; `target` and `replacement` are as they were
    MoveIn,  // `replacement` did not take the place of `target`
  };
  Step step = Step::Backup;
  // After a MoveIn failure: the old file is still at `target` and nothing is left at `backup`;
  // otherwise the old file is at `backup` and `target` may be missing.
  bool old_in_place = true;
  AppError error;
};

// Puts `replacement` in the place of `target` and keeps the old file as `backup`, replacing a
// file of that name. On Linux `backup` first becomes a second name of the old file, then
// `replacement` is renamed over `target`, so `target` names a whole file at every moment (on a
// filesystem without hard links the old file is renamed to `backup` first instead). On Windows
// the system replaces the file with ReplaceFileW, two renames of its own.
Result<void, ReplaceFailure> replace_keeping_backup(const std::filesystem::path& target,
                                                    const std::filesystem::path& replacement,
                                                    const std::filesystem::path& backup);

}  // namespace tarvo::platform
