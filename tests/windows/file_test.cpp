/*
 * Runs the file functions on real files, mainly in a temporary directory made for each case. A
 * save is followed step by step: a temporary file beside the target is created, written, synced
 * and moved over the name. The update cases do the same with a staged program and a backup. Locks,
 * open handles, links and read-only attributes supply the conditions under which Windows refuses
 * or changes an operation. Results are asserted before their values are used, since a failed one
 * holds an error instead.
 */
#include "platform/file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace tarvo::platform::test {
namespace {

using test_support::TempDir;

// Only a view, so the text must outlive the span. A literal's terminating zero is left out: "hello
// world" gives 11 bytes.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

void write_text(const std::filesystem::path& p, std::string_view s) {
  // Binary mode keeps line ends as they are. The stream is a temporary and closes at the end of
  // the statement, so no handle is left to interfere with the next step.
  std::ofstream(p, std::ios::binary) << s;
}

using test_support::read_file;

TEST(File, OpenOrCreateCreatesAndNeverTruncates) {
  TempDir dir;
  const auto path = dir / L"config.bin";
  {
    // The inner scope closes the file, so the second open sees what was stored and not the state
    // of a shared handle.
    auto f = File::open_or_create(path);
    ASSERT_TRUE(f) << f.error().full_form();
    ASSERT_TRUE(f->write_all(bytes("hello world")));
    ASSERT_TRUE(f->sync());
  }
  auto f = File::open_or_create(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size().value(), 11u);
  EXPECT_EQ(text(f->read_prefix(5).value()), "hello");
  // Asking for more than the file holds is no error: 100 requested, 11 returned.
  EXPECT_EQ(text(f->read_prefix(100).value()), "hello world");
}

TEST(File, SeekWriteAndSetSizeKeepThePosition) {
  TempDir dir;
  auto f = File::open_or_create(dir / L"log.bin");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write_all(bytes("0123456789")));
  ASSERT_TRUE(f->set_size(4));
  EXPECT_EQ(f->size().value(), 4u);
  // The position is still 10: the next write leaves a zero-filled gap.
  ASSERT_TRUE(f->write_all(bytes("X")));
  // Four kept digits, six zero bytes for positions 4 to 9, and X at 10 make 11. The length is
  // passed explicitly, because the string would otherwise end at the first zero.
  EXPECT_EQ(text(f->read_prefix(100).value()), std::string("0123\0\0\0\0\0\0X", 11));
  ASSERT_TRUE(f->seek(1));
  ASSERT_TRUE(f->write_all(bytes("ab")));
  EXPECT_EQ(text(f->read_prefix(3).value()), "0ab");
}

TEST(File, OthersMayReadWriteAndDeleteMeanwhile) {
  TempDir dir;
  const auto path = dir / L"shared.bin";
  // Stays open to the end of the case, so the later opens and the delete all meet a handle that
  // must share reading, writing and deleting.
  auto f = File::open_or_create(path);
  ASSERT_TRUE(f);
  auto reader = File::open_read(path);
  ASSERT_TRUE(reader) << reader.error().full_form();
  auto writer = File::open_existing(path);
  ASSERT_TRUE(writer) << writer.error().full_form();
  ASSERT_TRUE(writer->write_all(bytes("from the writer")));
  EXPECT_EQ(text(reader->read_prefix(4).value()), "from");
  // Windows permits this only if each of the three open handles was opened with delete sharing.
  EXPECT_TRUE(remove_file(path)) << "open handles must not block the delete";
}

TEST(File, MissingFileIsNotFound) {
  TempDir dir;
  auto r = File::open_read(dir / L"missing.bin");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::NotFound);
  auto w = File::open_existing(dir / L"missing.bin");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().io_kind(), IoKind::NotFound);
  // Opening for writing must not have created the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir / L"missing.bin"));
  const auto removed = remove_file(dir / L"missing.bin");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().io_kind(), IoKind::NotFound);
}

TEST(File, DirectoryIsRefused) {
  TempDir dir;
  const auto sub = dir / L"config.bin";
  std::filesystem::create_directory(sub);
  // The three functions have the same signature, so one loop covers them. Each must report an
  // error itself rather than hand back a handle to a directory.
  for (auto open : {&File::open_or_create, &File::open_read, &File::open_existing}) {
    auto f = open(sub);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().io_kind(), IoKind::Other) << f.error().full_form();
  }
}

TEST(File, WritingOpensRefuseSymbolicLinksAndLeaveTheirTargetsAlone) {
  TempDir dir;
  const auto target = dir / L"kept.bin";
  // Long enough that a truncated or partly overwritten target differs clearly from the original.
  const std::string content(2000, 'k');
  write_text(target, content);
  const auto link = dir / L"log.bin";
  const auto dangling = dir / L"dangling.bin";
  for (const auto& [name, to] : {std::pair{link, target}, std::pair{dangling, dir / L"nowhere"}}) {
    // The flag lets an account without administrator rights make links where developer mode is on;
    // elsewhere the call can fail and end the case.
    ASSERT_TRUE(
        CreateSymbolicLinkW(name.c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        << GetLastError();
    // Wine 8 answers yes and makes nothing; a real system either makes the link or says no.
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "this system makes no symbolic links";
  }
  for (const auto& name : {link, dangling}) {
    for (auto open : {&File::open_or_create, &File::open_existing}) {
      auto f = open(name);
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().io_kind(), IoKind::Other) << f.error().full_form();
    }
  }
  EXPECT_EQ(read_file(target), content);
  // If open_or_create followed the dangling link, it would create this file at the link's target.
  EXPECT_FALSE(std::filesystem::exists(dir / L"nowhere"));
  // Reading is allowed through a link, unlike the writing opens above. The 3000 requested bytes
  // exceed the target's 2000, so the whole file is returned.
  auto reader = File::open_read(link);
  ASSERT_TRUE(reader) << reader.error().full_form();
  EXPECT_EQ(reader->read_prefix(3000).value().size(), 2000u);
}

TEST(File, PipeAndDeviceAreRefusedWithoutWaiting) {
  const wchar_t* name = L"\\\\.\\pipe\\tarvo-file-test";
  // One pipe instance that nobody serves: an open that went on to read or wait for the other side
  // would hang here.
  const HANDLE server =
      CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  auto pipe = File::open_or_create(name);
  // Closed before the assertions, because a failing ASSERT leaves the function at once and would
  // keep the pipe's name in use.
  CloseHandle(server);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().io_kind(), IoKind::Other) << pipe.error().full_form();

  auto device = File::open_read(L"NUL");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().io_kind(), IoKind::Other) << device.error().full_form();
}

TEST(TempFile, NamedForTheTargetInItsDirectory) {
  TempDir dir;
  auto a = create_temp_file(dir / L"config.bin");
  auto b = create_temp_file(dir / L"config.bin");
  ASSERT_TRUE(a) << a.error().full_form();
  ASSERT_TRUE(b);
  EXPECT_NE(a->path, b->path);
  for (const auto* t : {&*a, &*b}) {
    EXPECT_EQ(t->path.parent_path(), dir.path());
    const std::wstring name = t->path.filename().wstring();
    // 18 is 12 for ".config.bin." plus 6 varying characters. The cleanup cases below rely on the
    // same shape.
    ASSERT_EQ(name.size(), 18u);
    EXPECT_EQ(name.substr(0, 12), L".config.bin.");
    // iswalnum can accept letters beyond ASCII, so the second condition limits the characters to
    // plain letters and digits.
    for (const wchar_t c : name.substr(12)) EXPECT_TRUE(iswalnum(c) && c < 0x80) << name;
  }
}

TEST(TempFile, ReplaceMovesOverTheTargetAndTheHandleFollows) {
  TempDir dir;
  const auto target = dir / L"config.bin";
  write_text(target, "old contents");
  auto t = create_temp_file(target);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->file.write_all(bytes("new")));
  ASSERT_TRUE(t->file.sync());
  const auto moved = replace_file(t->path, target);
  ASSERT_TRUE(moved) << moved.error().full_form();
  EXPECT_FALSE(std::filesystem::exists(t->path));
  // The handle belongs to the file, not to its name, so this write lands in what is now
  // config.bin.
  ASSERT_TRUE(t->file.write_all(bytes(" and more")));
  // Puts a reading handle in place of the writing one before the contents are checked under the
  // target's name.
  t->file = File::open_read(target).value();
  EXPECT_EQ(read_file(target), "new and more");
}

TEST(TempFile, CreatingMoveRefusesAnExistingTarget) {
  TempDir dir;
  const auto target = dir / L"config.bin";
  write_text(target, "created meanwhile");
  auto t = create_temp_file(target);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->file.write_all(bytes("defaults")));
  // Unlike replace_file, this move must fail when the name is taken, and leave both files as they
  // were for the caller to decide.
  const auto moved = rename_no_replace(t->path, target);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().io_kind(), IoKind::AlreadyExists) << moved.error().full_form();
  EXPECT_EQ(read_file(target), "created meanwhile");
  EXPECT_EQ(read_file(t->path), "defaults");

  const auto fresh = dir / L"新的.bin";
  // The same temporary file can still be moved after the refusal, here to a free name outside
  // ASCII.
  ASSERT_TRUE(rename_no_replace(t->path, fresh));
  EXPECT_EQ(read_file(fresh), "defaults");
  EXPECT_FALSE(std::filesystem::exists(t->path));
}

TEST(StagedCopy, TempDirectoryNewFileAndTheReadOnlyAttribute) {
  TempDir dir;
  auto staging = create_temp_dir(dir.path(), ".tarvo-update-");
  ASSERT_TRUE(staging) << staging.error().full_form();
  const std::wstring name = staging->path.filename().wstring();
  // 20 is 14 for ".tarvo-update-" plus 6 varying characters.
  ASSERT_EQ(name.size(), 20u);
  EXPECT_EQ(name.substr(0, 14), L".tarvo-update-");
  EXPECT_TRUE(std::filesystem::is_directory(staging->path));

  const auto exe = dir / L"tarvo.exe";
  write_text(exe, "old");
  ASSERT_TRUE(SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_READONLY));
  auto attributes = read_file_attributes(exe);
  ASSERT_TRUE(attributes) << attributes.error().full_form();
  {
    auto f = File::create_new(staging->path / L"update");
    ASSERT_TRUE(f) << f.error().full_form();
    ASSERT_TRUE(f->write_all(bytes("new")));
    // Applied through the open handle after the contents are written; the handle keeps its write
    // access, so the sync that follows still works.
    ASSERT_TRUE(f->apply_attributes(*attributes));
    ASSERT_TRUE(f->sync());
  }
  EXPECT_EQ(read_file(staging->path / L"update"), "new");
  EXPECT_TRUE(GetFileAttributesW((staging->path / L"update").c_str()) & FILE_ATTRIBUTE_READONLY);
  auto again = File::create_new(staging->path / L"update");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().io_kind(), IoKind::AlreadyExists);
  // Windows does not delete a read-only file by a plain delete, so the attribute is cleared before
  // the temporary directory is removed.
  SetFileAttributesW((staging->path / L"update").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(StagedCopy, LeftoversGoEvenWhenReadOnlyAndOthersStay) {
  TempDir dir;
  const auto staging = dir / L".tarvo-update-Q1w2E3";
  std::filesystem::create_directory(staging);
  write_text(staging / L"update", "whole program");
  ASSERT_TRUE(SetFileAttributesW((staging / L"update").c_str(), FILE_ATTRIBUTE_READONLY));
  // Its ending has 5 characters where a generated one has 6, so it starts with the prefix but is
  // not a leftover.
  write_text(dir / L".tarvo-update-short", "theirs");
  remove_temp_entries(dir.path(), kUpdateStagingPrefix);
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_EQ(read_file(dir / L".tarvo-update-short"), "theirs");
}

TEST(StagedCopy, LeftoversGoButWhatTheirMakersHoldStays) {
  TempDir dir;
  // Two kinds of entry are still in use: a file kept by its open handle and a directory kept by
  // its `hold`. The stale ones below have fitting names but nobody holding them.
  auto live_file = create_temp_file(dir / L"config.bin");
  ASSERT_TRUE(live_file) << live_file.error().full_form();
  ASSERT_TRUE(live_file->file.write_all(bytes("saving")));
  auto live_dir = create_temp_dir(dir.path(), kUpdateStagingPrefix);
  ASSERT_TRUE(live_dir) << live_dir.error().full_form();
  write_text(live_dir->path / L"update", "staged program");
  const auto stale_file = dir / L".config.bin.Ab12Cd";
  const auto stale_dir = dir / L".tarvo-update-Q1w2E3";
  write_text(stale_file, "left by a killed run");
  std::filesystem::create_directory(stale_dir);
  write_text(stale_dir / L"update", "left by a killed run");

  remove_temp_entries(dir.path(), temp_file_prefix("config.bin"));
  remove_temp_entries(dir.path(), kUpdateStagingPrefix);
  EXPECT_FALSE(std::filesystem::exists(stale_file));
  EXPECT_FALSE(std::filesystem::exists(stale_dir));
  EXPECT_EQ(read_file(live_dir->path / L"update"), "staged program");
  EXPECT_EQ(read_file(live_file->path), "saving");
  // The sweep must leave the held file not just present but usable, so that the save can finish.
  ASSERT_TRUE(replace_file(live_file->path, dir / L"config.bin"));
  EXPECT_EQ(read_file(dir / L"config.bin"), "saving");
  // The staged program leaves its held directory, as the install at exit moves it.
  ASSERT_TRUE(replace_file(live_dir->path / L"update", dir / L"tarvo.exe"));

  // Once closed, they are leftovers like any other.
  auto unheld = create_temp_file(dir / L"config.bin");
  ASSERT_TRUE(unheld) << unheld.error().full_form();
  { File closing = std::move(unheld->file); }
  // Ends the claim on the directory, after which the same sweep that spared it removes it with its
  // contents.
  live_dir->hold.release();
  remove_temp_entries(dir.path(), temp_file_prefix("config.bin"));
  remove_temp_entries(dir.path(), kUpdateStagingPrefix);
  EXPECT_FALSE(std::filesystem::exists(unheld->path));
  EXPECT_FALSE(std::filesystem::exists(live_dir->path));
}

TEST(File, ALockWaitEndsAtItsDeadlineOrWithTheLock) {
  using namespace std::chrono_literals;
  TempDir dir;
  const auto path = dir / L"log.bin";
  auto holder = File::open_or_create(path);
  auto other = File::open_or_create(path);
  ASSERT_TRUE(holder && other);
  ASSERT_TRUE(other->try_lock().value());
  const auto start = std::chrono::steady_clock::now();
  // Running out of time is a result of false, not an error, so value() can be read here.
  EXPECT_FALSE(holder->lock_until(start + 300ms).value());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  // A loose upper bound: it catches a wait that ignores its deadline, yet allows for a busy
  // machine.
  EXPECT_LT(waited, 2s);

  std::thread letting_go([&] {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(other->unlock());
  });
  // The deadline is far beyond the 100 ms after which the other handle lets go, so true means the
  // wait ended with the lock's release.
  EXPECT_TRUE(holder->lock_until(std::chrono::steady_clock::now() + 30s).value());
  letting_go.join();
  // The waiting handle now owns the lock, so the former owner is refused.
  EXPECT_FALSE(other->try_lock().value());
}

TEST(File, TheLockIsBetweenHandlesAndIsAtFollowsTheName) {
  TempDir dir;
  const auto path = dir / L"log.bin";
  auto first = File::open_or_create(path);
  auto second = File::open_or_create(path);
  ASSERT_TRUE(first && second);
  // Both handles belong to one process and still exclude each other, so the lock goes with the
  // handle and not with the process.
  ASSERT_TRUE(first->try_lock().value());
  EXPECT_FALSE(second->try_lock().value());
  ASSERT_TRUE(first->unlock());
  EXPECT_TRUE(second->try_lock().value());
  EXPECT_FALSE(first->try_lock().value());
  ASSERT_TRUE(second->unlock());

  // Asks whether the name still leads to the file this handle has open, which is how a replaced
  // file can be noticed.
  EXPECT_TRUE(first->is_at(path).value());
  { File closing = std::move(*second); }
  auto replacement = create_temp_file(path);
  ASSERT_TRUE(replacement) << replacement.error().full_form();
  ASSERT_TRUE(first->write_all(bytes("old")));
  EXPECT_FALSE(first->is_at(replacement->path).value());
  { File closing = std::move(*first); }
  ASSERT_TRUE(replace_file(replacement->path, path));
  // The replacement was opened under its temporary name and moved afterwards, so the answer
  // depends on the file and not on the name used to open it.
  EXPECT_TRUE(replacement->file.is_at(path).value());
}

TEST(StagedCopy, AReadOnlyBackupIsReplacedAndRemoved) {
  TempDir dir;
  const auto exe = dir / L"tarvo.exe";
  const auto backup = dir / L"tarvo.tarvo-backup";
  write_text(exe, "current");
  write_text(backup, "left over");
  // Windows by itself refuses to replace or delete a file with this attribute, so both functions
  // have to deal with it. It is set again below because the replacement brought its own
  // attributes.
  ASSERT_TRUE(SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY));
  auto replaced = replace_file(exe, backup);
  ASSERT_TRUE(replaced) << replaced.error().full_form();
  EXPECT_EQ(read_file(backup), "current");
  ASSERT_TRUE(SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY));
  auto removed = remove_file(backup);
  ASSERT_TRUE(removed) << removed.error().full_form();
  EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST(StagedCopy, TheNewFileTakesThePlaceAndTheOldOneIsKept) {
  // Each case puts the read-only attribute in a different place: nowhere, on the program that
  // becomes the backup, or on a backup that must give way.
  struct Case {
    const char* name;
    bool read_only_program;
    bool earlier_backup;  // read-only
  };
  const Case cases[] = {
      {"no backup yet", false, false},
      {"a read-only program", true, false},
      {"a read-only backup of an earlier update", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto exe = dir / L"tarvo.exe";
    const auto staged = dir / L"update";
    const auto backup = dir / L"tarvo.tarvo-backup";
    write_text(exe, "old");
    write_text(staged, "new");
    if (c.read_only_program) {
      ASSERT_TRUE(SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (c.earlier_backup) {
      write_text(backup, "older");
      ASSERT_TRUE(SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Two moves in one call: the program goes to the backup name, replacing an earlier backup, and
    // the staged file takes the program's name.
    auto replaced = replace_keeping_backup(exe, staged, backup);
    ASSERT_TRUE(replaced) << replaced.error().error.full_form();
    EXPECT_EQ(read_file(exe), "new");
    EXPECT_EQ(read_file(backup), "old");
    EXPECT_FALSE(std::filesystem::exists(staged));
    SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_NORMAL);
    // In the read-only case the old program carries the attribute to the backup name, so both
    // names are reset before the directory goes.
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(StagedCopy, ABackupThatCannotBeMadeMovesNothing) {
  TempDir dir;
  const auto exe = dir / L"tarvo.exe";
  const auto staged = dir / L"update";
  const auto backup = dir / L"tarvo.tarvo-backup";
  write_text(exe, "old");
  write_text(staged, "new");
  // A directory under the backup's name cannot be replaced by a file, which makes the first of the
  // two moves fail.
  ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
  auto replaced = replace_keeping_backup(exe, staged, backup);
  ASSERT_FALSE(replaced);
  // The failure names its step, so a caller can tell that the program is still in its place.
  EXPECT_EQ(replaced.error().step, ReplaceFailure::Step::Backup);
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_EQ(read_file(staged), "new");
  EXPECT_TRUE(std::filesystem::is_directory(backup));
}

}  // namespace
}  // namespace tarvo::platform::test
