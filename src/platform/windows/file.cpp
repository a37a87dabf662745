#include "platform/file.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

#include "platform/temp_entry.h"

namespace tarvo::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ERROR_DIRECTORY_NOT_SUPPORTED, which the MinGW headers lack.
constexpr int kErrorDirectoryNotSupported = 336;

AppError last_error() { return AppError::os(static_cast<int>(GetLastError())); }

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool names_directory(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

enum class Links { Follow, Refuse };

Result<HANDLE> create_handle(const std::filesystem::path& path, DWORD access, DWORD disposition,
                             DWORD flags) {
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h != INVALID_HANDLE_VALUE) return h;
  if (GetLastError() == ERROR_ACCESS_DENIED && names_directory(path))
    return AppError::os(kErrorDirectoryNotSupported);
  return last_error();
}

// Opens `path` without following a link or junction at its end. Such a name is opened as
// itself, so that a dangling one creates nothing, and refused. Other reparse points (cloud
// placeholders, deduplicated files) are the file itself and are opened as usual.
Result<HANDLE> create_handle_refusing_links(const std::filesystem::path& path, DWORD access,
                                            DWORD disposition) {
  auto h = create_handle(path, access, disposition, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!h) return h;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(*h, FileAttributeTagInfo, &tag, sizeof tag) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return h;
  CloseHandle(*h);
  if (IsReparseTagNameSurrogate(tag.ReparseTag)) return AppError::os(ERROR_CANT_ACCESS_FILE);
  return create_handle(path, access, disposition, 0);
}

// Anything but a plain disk file (a pipe, a console, a device) is refused once open; opening
// those does not wait. A directory cannot be opened this way at all.
Result<std::intptr_t> open_regular(const std::filesystem::path& path, DWORD access,
                                   DWORD disposition, Links links) {
  auto opened = links == Links::Refuse ? create_handle_refusing_links(path, access, disposition)
                                       : create_handle(path, access, disposition, 0);
  if (!opened) return std::move(opened).error();
  HANDLE h = *opened;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return AppError::os(ERROR_INVALID_PARAMETER);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    AppError e = last_error();
    CloseHandle(h);
    return e;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    CloseHandle(h);
    return AppError::os(kErrorDirectoryNotSupported);
  }
  return reinterpret_cast<std::intptr_t>(h);
}

// A finished temporary file becomes an ordinary one before it takes its final name; a move
// that fails puts the mark back, leaving the file as it was.
// Clears the read-only attribute of an existing file; false when there was none to clear.
// A program staged with its executable's attributes may be read-only, and so may its backup,
// which later updates replace and the next start deletes.
bool clear_read_only(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  const DWORD rest = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesW(path.c_str(), rest ? rest : FILE_ATTRIBUTE_NORMAL);
}

Status move_file(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags) {
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  const bool temporary = attributes & FILE_ATTRIBUTE_TEMPORARY;
  if (temporary) {
    const DWORD rest = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY);
    if (!SetFileAttributesW(from.c_str(), rest ? rest : FILE_ATTRIBUTE_NORMAL)) return last_error();
  }
  bool moved = MoveFileExW(from.c_str(), to.c_str(), flags);
  if (!moved && GetLastError() == ERROR_ACCESS_DENIED && (flags & MOVEFILE_REPLACE_EXISTING) &&
      clear_read_only(to))
    moved = MoveFileExW(from.c_str(), to.c_str(), flags);
  if (!moved) {
    AppError e = last_error();
    if (temporary) SetFileAttributesW(from.c_str(), attributes);
    return e;
  }
  return {};
}

// The advisory lock is a byte-range lock far beyond any content: Windows enforces range locks
// on reads and writes, and nothing is ever read or written there.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool lock_range(HANDLE h, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at);
}

bool delete_pending(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

// A directory is held by an open handle that does not share deletion: no other process can
// open it for deletion, or delete it, meanwhile.
HANDLE open_directory(const std::filesystem::path& path, DWORD access, DWORD share) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

void close_entry_hold(std::intptr_t handle) noexcept { CloseHandle(handle_of(handle)); }

std::optional<EntryHold> hold_unheld_entry(const std::filesystem::path& path, bool directory) {
  HANDLE h = directory ? open_directory(path, DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll)
                       : CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  EntryHold hold = EntryHoldAccess::make(reinterpret_cast<std::intptr_t>(h));
  if (!directory && !lock_range(h, LOCKFILE_FAIL_IMMEDIATELY)) return std::nullopt;
  return hold;
}

namespace {

// The names in the directory open as `dir`, read through that handle: opening the directory
// again by its name would clash with the hold's deletion access.
std::vector<std::pair<std::wstring, DWORD>> list_directory(HANDLE dir) {
  std::vector<std::pair<std::wstring, DWORD>> names;
  alignas(8) static thread_local unsigned char buffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS info = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(dir, info, buffer, sizeof buffer);
       info = FileIdBothDirectoryInfo) {
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
      if (name != L"." && name != L"..") names.emplace_back(std::move(name), entry->FileAttributes);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return names;
}

// Read-only files go through remove_file; links and junctions are deleted as themselves.
void remove_tree(HANDLE dir, const std::filesystem::path& path) {
  for (const auto& [name, attributes] : list_directory(dir)) {
    const std::filesystem::path child = path / name;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      (void)remove_file(child);
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      RemoveDirectoryW(child.c_str());
    } else {
      HANDLE inner = open_directory(child, DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE, kShareAll);
      if (inner == INVALID_HANDLE_VALUE) continue;
      remove_tree(inner, child);
      CloseHandle(inner);
    }
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(dir, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

void remove_held_entry(const EntryHold& hold, const std::filesystem::path& path, bool directory) {
  if (directory)
    remove_tree(handle_of(EntryHoldAccess::handle(hold)), path);
  else
    (void)remove_file(path);
}

void File::close() noexcept {
  if (handle_ != -1) CloseHandle(handle_of(handle_));
  handle_ = -1;
}

Result<File> File::open_or_create(const std::filesystem::path& path) {
  auto h = open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, Links::Refuse);
  if (!h) return std::move(h).error();
  return File(*h);
}

Result<File> File::create_new(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  return File(reinterpret_cast<std::intptr_t>(h));
}

Result<File> File::open_read(const std::filesystem::path& path) {
  auto h = open_regular(path, GENERIC_READ, OPEN_EXISTING, Links::Follow);
  if (!h) return std::move(h).error();
  return File(*h);
}

Result<File> File::open_existing(const std::filesystem::path& path) {
  auto h = open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, Links::Refuse);
  if (!h) return std::move(h).error();
  return File(*h);
}

Result<std::vector<std::uint8_t>> File::read_prefix(std::size_t limit) {
  if (auto at_start = seek(0); !at_start) return std::move(at_start).error();
  std::vector<std::uint8_t> out(limit);
  std::size_t got = 0;
  while (got < limit) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(limit - got, MAXDWORD));
    DWORD n = 0;
    if (!ReadFile(handle_of(handle_), out.data() + got, chunk, &n, nullptr)) return last_error();
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

Result<std::uint64_t> File::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(handle_), &size)) return last_error();
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The end of file moves, the position does not (as with ftruncate).
Status File::set_size(std::uint64_t size) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle_of(handle_), zero, &position, FILE_CURRENT)) return last_error();
  if (auto at_end = seek(size); !at_end) return std::move(at_end).error();
  if (!SetEndOfFile(handle_of(handle_))) {
    AppError e = last_error();
    SetFilePointerEx(handle_of(handle_), position, nullptr, FILE_BEGIN);
    return e;
  }
  if (!SetFilePointerEx(handle_of(handle_), position, nullptr, FILE_BEGIN)) return last_error();
  return {};
}

Status File::seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_of(handle_), to, nullptr, FILE_BEGIN)) return last_error();
  return {};
}

Status File::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), MAXDWORD));
    DWORD n = 0;
    if (!WriteFile(handle_of(handle_), data.data(), chunk, &n, nullptr)) return last_error();
    if (n == 0) return AppError::io(IoKind::Other, "failed to write whole buffer");
    data = data.subspan(n);
  }
  return {};
}

Status File::sync() {
  if (!FlushFileBuffers(handle_of(handle_))) return last_error();
  return {};
}

Status File::apply_attributes(const FileAttributes& attributes) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(handle_of(handle_), FileBasicInfo, &info, sizeof info))
    return last_error();
  DWORD wanted = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  wanted |= attributes.bits & FILE_ATTRIBUTE_READONLY;
  // Zero times leave the time stamps alone; zero attributes would too, so "normal" stands in.
  FILE_BASIC_INFO change{};
  change.FileAttributes = wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle_of(handle_), FileBasicInfo, &change, sizeof change))
    return last_error();
  return {};
}

Status File::restrict_to_owner() { return {}; }

Result<bool> File::try_lock() {
  if (lock_range(handle_of(handle_), LOCKFILE_FAIL_IMMEDIATELY)) return true;
  if (GetLastError() == ERROR_LOCK_VIOLATION) return false;
  return last_error();
}

Status File::unlock() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!UnlockFileEx(handle_of(handle_), 0, 1, 0, &at)) return last_error();
  return {};
}

Result<bool> File::is_at(const std::filesystem::path& path) const {
  if (delete_pending(handle_of(handle_))) return false;
  BY_HANDLE_FILE_INFORMATION open{};
  if (!GetFileInformationByHandle(handle_of(handle_), &open)) return last_error();
  HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
    return AppError::os(static_cast<int>(err));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(named, &info);
  const DWORD err = GetLastError();
  CloseHandle(named);
  if (!read) return AppError::os(static_cast<int>(err));
  // The index is unique within a volume, and a name stays on its directory's volume. (Wine
  // reports no volume serial for a handle whose file was renamed.)
  return info.nFileIndexHigh == open.nFileIndexHigh && info.nFileIndexLow == open.nFileIndexLow;
}

Result<FileAttributes> read_file_attributes(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  return FileAttributes{static_cast<std::uint32_t>(attributes & FILE_ATTRIBUTE_READONLY)};
}

Result<TempDirectory> create_temp_dir(const std::filesystem::path& dir, std::string_view prefix) {
  constexpr int kNames = 1 << 16;
  for (int i = 0; i < kNames; ++i) {
    std::filesystem::path path = dir / (std::string(prefix) + random_alphanumeric(6));
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
      if (GetLastError() != ERROR_ALREADY_EXISTS) return last_error();
      continue;
    }
    HANDLE h = open_directory(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h != INVALID_HANDLE_VALUE)
      return TempDirectory{std::move(path),
                           EntryHoldAccess::make(reinterpret_cast<std::intptr_t>(h))};
    const DWORD err = GetLastError();
    // A cleanup in another process took the new directory before it was held: another name.
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_FILE_NOT_FOUND) continue;
    RemoveDirectoryW(path.c_str());
    return AppError::os(static_cast<int>(err));
  }
  return AppError::io(IoKind::AlreadyExists, "too many temporary files exist");
}

Result<TempFile> create_temp_file(const std::filesystem::path& target) {
  for (;;) {
    std::filesystem::path path = temp_file_path(target);
    // Shared for deletion so that the finished file can be moved while it is still open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
        return AppError::os(static_cast<int>(err));
      continue;
    }
    File file(reinterpret_cast<std::intptr_t>(h));
    // A cleanup in another process may take the new file before it is locked: it then holds
    // the lock, or has deleted the file. Either way another name.
    if (!lock_range(h, LOCKFILE_FAIL_IMMEDIATELY)) {
      const DWORD err = GetLastError();
      if (err == ERROR_LOCK_VIOLATION) continue;
      { File closing = std::move(file); }
      (void)remove_file(path);
      return AppError::os(static_cast<int>(err));
    }
    if (!delete_pending(h)) return TempFile{std::move(file), std::move(path)};
  }
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return move_file(from, to, 0);
}

Status remove_file(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str())) return {};
  if (GetLastError() != ERROR_ACCESS_DENIED || !clear_read_only(path)) return last_error();
  if (!DeleteFileW(path.c_str())) return last_error();
  return {};
}

Result<void, ReplaceFailure> replace_keeping_backup(const std::filesystem::path& target,
                                                    const std::filesystem::path& replacement,
                                                    const std::filesystem::path& backup) {
  auto replace = [&] {
    return ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(),
                        REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                        nullptr);
  };
  bool replaced = replace();
  // A read-only program, or a read-only backup of an earlier update, refuses to be replaced;
  // the attribute goes for the replace, and comes back on the program when it stays.
  if (!replaced && GetLastError() == ERROR_ACCESS_DENIED) {
    const bool target_read_only = clear_read_only(target);
    const bool backup_read_only = clear_read_only(backup);
    if (target_read_only || backup_read_only) replaced = replace();
    if (!replaced && target_read_only) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(target.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
      SetLastError(error);
    }
  }
  if (replaced) return {};
  const DWORD error = GetLastError();
  switch (error) {
    // Both files kept their names: the system moved the old file back itself.
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      return ReplaceFailure{ReplaceFailure::Step::MoveIn, true,
                            AppError::os(static_cast<int>(error))};
    // The old file is at `backup` and nothing is at `target`.
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return ReplaceFailure{ReplaceFailure::Step::MoveIn, false,
                            AppError::os(static_cast<int>(error))};
    // ERROR_UNABLE_TO_REMOVE_REPLACED (the file is busy) and every failure before it.
    default:
      return ReplaceFailure{ReplaceFailure::Step::Backup, true,
                            AppError::os(static_cast<int>(error))};
  }
}

}  // namespace tarvo::platform
