/*
 * Wraps POSIX descriptors for regular files, temporary entries and replacement by rename, and
 * turns errno into an AppError. Opening a file that may already exist goes through open_regular,
 * which refuses anything but a regular file. A new temporary entry is locked with flock and then
 * compared with its path by device and inode. hold_unheld_entry takes the same lock, so a cleanup
 * passes over entries that another process still holds. The lock lasts as long as the descriptor
 * behind it stays open.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temp_entry.h"

namespace tarvo::platform {
namespace {

// Reads errno, so it has to run before close or any other call that may overwrite it; error paths
// build the AppError first and clean up after.
AppError last_error() { return AppError::os(errno); }

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// O_NONBLOCK keeps a FIFO from holding the open up; regular files ignore it, so it is
// cleared again once the type is known.
Result<int> open_regular(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    // The mode counts only when O_CREAT is among the flags. O_CLOEXEC keeps the descriptor out of
    // programs that this process starts.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    AppError e = last_error();
    ::close(fd);
    return e;
  }
  // A directory opened read-only gets this far and reports EISDIR; a FIFO or a device reports
  // EINVAL.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return AppError::os(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    AppError e = last_error();
    ::close(fd);
    return e;
  }
  return fd;
}

// Leaves errno as flock set it, so that callers can tell EWOULDBLOCK, a lock held elsewhere, from
// a real failure.
int flock_retrying(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Whether `path` names the file open as `fd`; false when nothing or something else is there.
Result<bool> names_open_file(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return last_error();
  struct stat named {};
  // lstat does not follow links: a symbolic link at the path counts as something else, even when
  // it points at the open file.
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    return last_error();
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Locks a new entry without waiting and checks that it still has its name: a cleanup in another
// process may have taken it between its making and the lock. False: draw another name.
Result<bool> claim_new_entry(int fd, const std::filesystem::path& path) {
  if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    return last_error();
  }
  return names_open_file(fd, path);
}

}  // namespace

void close_entry_hold(std::intptr_t handle) noexcept { ::close(fd_of(handle)); }

// Gives nothing when the entry is gone, is a symbolic link, is locked by someone else, or had its
// name reused before the lock was taken.
std::optional<EntryHold> hold_unheld_entry(const std::filesystem::path& path, bool directory) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int flags = directory ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  // From here the hold owns the descriptor, so the returns below do not close it themselves.
  EntryHold hold = EntryHoldAccess::make(fd);
  if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  // Has to follow the lock: until then another process could still remove the entry and put a new
  // one under the same name.
  auto named = names_open_file(fd, path);
  if (!named || !*named) return std::nullopt;
  return hold;
}

namespace {

// Works depth first, because remove takes only an empty directory. symlink_status does not follow
// links, so a link to a directory is unlinked as itself and its target stays. Errors are dropped;
// whatever cannot be removed leaves its parent directories standing too.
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

// The hold is not read, but asking for it makes the caller keep the lock during the removal, so
// that no other hold_unheld_entry can claim the entry meanwhile.
void remove_held_entry(const EntryHold&, const std::filesystem::path& path, bool directory) {
  if (directory)
    remove_tree(path);
  else
    (void)remove_file(path);
}

// Minus one marks a File without a descriptor, which makes a second close do nothing.
void File::close() noexcept {
  if (handle_ >= 0) ::close(fd_of(handle_));
  handle_ = -1;
}

// Existing content stays, as O_TRUNC is not given. A symbolic link as the last part of the path
// fails with ELOOP instead of being written through.
Result<File> File::open_or_create(const std::filesystem::path& path) {
  auto fd = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (!fd) return std::move(fd).error();
  return File(*fd);
}

// O_EXCL fails with EEXIST on any existing name, a dangling link included, so what opens is a new
// regular file and open_regular's type check is not needed.
Result<File> File::create_new(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  return File(fd);
}

// Follows symbolic links, unlike open_or_create and open_existing.
Result<File> File::open_read(const std::filesystem::path& path) {
  auto fd = open_regular(path, O_RDONLY);
  if (!fd) return std::move(fd).error();
  return File(*fd);
}

Result<File> File::open_existing(const std::filesystem::path& path) {
  auto fd = open_regular(path, O_RDWR | O_NOFOLLOW);
  if (!fd) return std::move(fd).error();
  return File(*fd);
}

// Uses pread from offset zero, so the position that seek and write_all work with does not move.
// The buffer is allocated at the full limit and then cut: with a limit of 65536 and a 300-byte
// file, one round gets 300, the next gets zero at the end, and 300 bytes are returned.
Result<std::vector<std::uint8_t>> File::read_prefix(std::size_t limit) {
  std::vector<std::uint8_t> out(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n =
        ::pread(fd_of(handle_), out.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

Result<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) return last_error();
  return static_cast<std::uint64_t>(st.st_size);
}

// Growing adds zero bytes. The position does not move, so after shrinking below it a seek is
// needed before write_all, or the gap is filled with zeros.
Status File::set_size(std::uint64_t size) {
  int rc;
  do {
    rc = ::ftruncate(fd_of(handle_), static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return last_error();
  return {};
}

Status File::seek(std::uint64_t offset) {
  if (::lseek(fd_of(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return last_error();
  return {};
}

// Writes at the current position. One write may accept only a part: if 4 of 10 bytes go out, the
// next round sends the other 6. After an error, the bytes already written stay in the file.
Status File::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_of(handle_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    // Without this, a write that accepts nothing would repeat forever.
    if (n == 0) return AppError::io(IoKind::Other, "failed to write whole buffer");
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Status File::sync() {
  if (::fsync(fd_of(handle_)) != 0) return last_error();
  return {};
}

Status File::apply_attributes(const FileAttributes& attributes) {
  // Only the nine permission bits are applied; set-id and sticky bits are cleared.
  if (::fchmod(fd_of(handle_), static_cast<mode_t>(attributes.bits & 0777)) != 0)
    return last_error();
  return {};
}

Status File::restrict_to_owner() {
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) return last_error();
  if ((st.st_mode & 077) == 0) return {};
  // Takes the rights from group and others and keeps the owner's: 0644 becomes 0600, 0755 becomes
  // 0700.
  if (::fchmod(fd_of(handle_), st.st_mode & 07700) != 0) return last_error();
  return {};
}

// False also when another File in this same process has the lock, since flock binds it to the open
// file and not to the process.
Result<bool> File::try_lock() {
  if (flock_retrying(fd_of(handle_), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return last_error();
}

Status File::unlock() {
  if (flock_retrying(fd_of(handle_), LOCK_UN) != 0) return last_error();
  return {};
}

Result<bool> File::is_at(const std::filesystem::path& path) const {
  return names_open_file(fd_of(handle_), path);
}

Result<FileAttributes> read_file_attributes(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return last_error();
  return FileAttributes{static_cast<std::uint32_t>(st.st_mode & 0777)};
}

Result<TempDirectory> create_temp_dir(const std::filesystem::path& dir, std::string_view prefix) {
  constexpr int kNames = 1 << 16;
  // Gives up after 65536 rounds. A taken name, a directory gone before the open and a lost claim
  // each use up one.
  for (int i = 0; i < kNames; ++i) {
    std::filesystem::path path = dir / (std::string(prefix) + random_alphanumeric(6));
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno != EEXIST && errno != EINTR) return last_error();
      continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A cleanup may have removed the still unlocked directory between mkdir and open.
      if (errno == ENOENT) continue;
      AppError e = last_error();
      ::rmdir(path.c_str());
      return e;
    }
    EntryHold hold = EntryHoldAccess::make(fd);
    auto claimed = claim_new_entry(fd, path);
    if (!claimed) {
      ::rmdir(path.c_str());
      return std::move(claimed).error();
    }
    // After a lost claim the path is left alone, because the name may by now belong to another
    // process.
    if (*claimed) return TempDirectory{std::move(path), std::move(hold)};
  }
  return AppError::io(IoKind::AlreadyExists, "too many temporary files exist");
}

Result<TempFile> create_temp_file(const std::filesystem::path& target) {
  for (;;) {
    std::filesystem::path path = temp_file_path(target);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST && errno != EINTR) return last_error();
      continue;
    }
    // Owns the descriptor before the claim, so that an error return or another round closes it and
    // gives up the lock.
    File file(fd);
    auto claimed = claim_new_entry(fd, path);
    if (!claimed) {
      (void)remove_file(path);
      return std::move(claimed).error();
    }
    if (*claimed) return TempFile{std::move(file), std::move(path)};
  }
}

// The name changes hands in one step: whoever opens `to` gets the old file or the new one. Both
// paths must be on the same filesystem, or rename fails with EXDEV.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL comes from a filesystem without the flag, ENOSYS from a kernel without the call; other
  // errors, such as EEXIST, are final.
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // Filesystems without the flag: a hard link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  if (::unlink(from.c_str()) != 0) return last_error();
  return {};
}

Status remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

// Links the old file to `backup` and then renames the replacement over `target`, so that `target`
// names a file throughout. Only the fallback without hard links has a moment when it names none.
// The failure tells which step broke and whether the old file is still at `target`.
Result<void, ReplaceFailure> replace_keeping_backup(const std::filesystem::path& target,
                                                    const std::filesystem::path& replacement,
                                                    const std::filesystem::path& backup) {
  // Reads errno itself, so it has to come directly after the call that failed.
  auto failed = [](ReplaceFailure::Step step, bool old_in_place) {
    return ReplaceFailure{step, old_in_place, last_error()};
  };
  bool linked = ::link(target.c_str(), backup.c_str()) == 0;
  if (!linked && errno == EEXIST) {
    // An earlier backup makes room; `target` stays where it is meanwhile.
    if (::unlink(backup.c_str()) != 0) return failed(ReplaceFailure::Step::Backup, true);
    linked = ::link(target.c_str(), backup.c_str()) == 0;
  }
  if (!linked) {
    // errno here is from the latest link call, be it the first or the one after the unlink.
    if (errno != EPERM && errno != EOPNOTSUPP) return failed(ReplaceFailure::Step::Backup, true);
    // No hard links here (FAT, or a file of another owner): the old file moves aside, and the
    // new one follows at once.
    if (::rename(target.c_str(), backup.c_str()) != 0)
      return failed(ReplaceFailure::Step::Backup, true);
    // On failure the old file is at `backup` and `target` is vacant, hence false.
    if (::rename(replacement.c_str(), target.c_str()) != 0)
      return failed(ReplaceFailure::Step::MoveIn, false);
    return {};
  }
  if (::rename(replacement.c_str(), target.c_str()) != 0) {
    // Built before the unlink below, which may change errno.
    ReplaceFailure failure = failed(ReplaceFailure::Step::MoveIn, true);
    // The old file never left `target`; its second name goes again.
    ::unlink(backup.c_str());
    return failure;
  }
  return {};
}

}  // namespace tarvo::platform
