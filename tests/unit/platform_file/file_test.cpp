/*
 * Checks opening, locking, temporary files and renames on real files, with a fresh temporary
 * directory for each test. Results are read back by path, separately from the handle under test,
 * so handle and name can be compared when they part. Temporary entries tie the pieces together: a
 * name pattern marks them as candidates for removal, and a lock held by their maker protects them
 * until it is let go. A finished temporary file then takes its target's place by a rename.
 */
#include "platform/file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// The stream is a temporary that is destroyed at the end of the statement, so the text is written
// out and the file closed before put returns. An existing file is overwritten.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
using test_support::read_file;
// Only a view of the characters, without a copy, so the string must live as long as the span; the
// literals passed here do.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(File, EveryOpenRefusesDirectoriesAndFifosWithoutWaiting) {
  TempDir dir;
  fs::create_directory(dir.path() / "d");
  // A plain blocking open of a FIFO for reading waits until a writer comes. There is none here, so
  // an opener that waited would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "f").c_str(), 0600), 0);
  for (const char* name : {"d", "f"}) {
    for (auto open : {&File::open_or_create, &File::open_read, &File::open_existing}) {
      auto f = open(dir.path() / name);
      ASSERT_FALSE(f.ok()) << name;
      EXPECT_EQ(f.error().io_kind(), IoKind::Other) << name;
      // The text must carry the system's error number and not just the kind, which is the same for
      // both entries.
      EXPECT_NE(f.error().full_form().find("(os error "), std::string::npos);
    }
  }
}

TEST(File, WritingOpensRefuseSymbolicLinksAndLeaveTheirTargetsAlone) {
  TempDir dir;
  const fs::path target = dir.path() / "kept.bin";
  const std::string content(2000, 'k');
  put(target, content);
  fs::create_symlink(target, dir.path() / "link");
  // Points at a name that does not exist: an open that followed it and was allowed to create would
  // make the file "nowhere" outside the name it was given.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  for (const char* name : {"link", "dangling"}) {
    for (auto open : {&File::open_or_create, &File::open_existing}) {
      auto f = open(dir.path() / name);
      ASSERT_FALSE(f.ok()) << name;
      EXPECT_EQ(f.error().io_kind(), IoKind::Other) << name;
    }
  }
  EXPECT_EQ(read_file(target), content);
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  // Reading may still go through a link: config.bin is read, and replaced when saved.
  auto reader = File::open_read(dir.path() / "link");
  ASSERT_TRUE(reader.ok());
  // Asking for 3000 bytes of a file of 2000 is no error; the result is just shorter.
  EXPECT_EQ(reader->read_prefix(3000).value().size(), 2000u);
}

TEST(File, OpensWithoutTruncatingAndWithoutCreatingWhereAsked) {
  TempDir dir;
  const fs::path p = dir.path() / "a.bin";
  auto missing = File::open_existing(p);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().io_kind(), IoKind::NotFound);
  EXPECT_FALSE(fs::exists(p));

  put(p, "0123456789");
  auto f = File::open_or_create(p);
  ASSERT_TRUE(f.ok());
  auto head = f->read_prefix(4);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(std::string(head->begin(), head->end()), "0123");
  // Returns all ten bytes although four were read before, so a prefix is taken from the start of
  // the file and not from where the last read ended.
  auto all = f->read_prefix(100);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 10u);

  // Writing "ab" at offset 8 turns 0123456789 into 01234567ab, and the cut to 9 bytes leaves
  // 01234567a. Had the open truncated, the first eight digits would be missing.
  ASSERT_TRUE(f->seek(8).ok());
  ASSERT_TRUE(f->write_all(bytes("ab")).ok());
  ASSERT_TRUE(f->set_size(9).ok());
  ASSERT_TRUE(f->sync().ok());
  EXPECT_EQ(f->size().value(), 9u);
  EXPECT_EQ(read_file(p), "01234567a");
}

TEST(File, TemporaryFilesAreFreshAndNamedForTheirTarget) {
  TempDir dir;
  auto a = create_temp_file(dir.path() / "log.bin");
  auto b = create_temp_file(dir.path() / "log.bin");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->path, b->path);
  for (const auto* t : {&*a, &*b}) {
    // A temporary file lies beside its target, which keeps the later rename within one directory.
    EXPECT_EQ(t->path.parent_path(), dir.path());
    EXPECT_TRUE(
        std::regex_match(t->path.filename().string(), std::regex(R"(\.log\.bin\.[A-Za-z0-9]{6})")));
    EXPECT_TRUE(is_temp_name(t->path.filename().string(), temp_file_prefix("log.bin")));
  }
}

TEST(File, TemporaryNamesAreThePrefixAndSixLettersOrDigits) {
  // The ending must be exactly six ASCII letters or digits: five, seven or a hyphen fail. The
  // accented letter is two bytes in UTF-8, so that ending looks like six characters but has seven
  // bytes. Without the leading dot or the target's name the prefix does not match.
  const std::pair<const char*, bool> cases[] = {
      {".config.bin.Ab12Cd", true},  {".config.bin.zzzzzz", true},
      {".config.bin.Ab12C", false},  {".config.bin.Ab12Cd7", false},
      {".config.bin.Ab-2Cd", false}, {".config.bin.Ab12C\xc3\xa9", false},
      {"config.bin.Ab12Cd", false},  {".tmpAb12Cd", false},
      {".config.bin", false},
  };
  for (const auto& [name, ours] : cases)
    EXPECT_EQ(is_temp_name(name, temp_file_prefix("config.bin")), ours) << name;
  EXPECT_TRUE(is_temp_name(".tarvo-update-Q1w2E3", kUpdateStagingPrefix));
  EXPECT_FALSE(is_temp_name(".tarvo-update-Q1w2E", kUpdateStagingPrefix));
}

// Every entry that must survive differs from a removable one in a single respect: it is a link,
// its ending is too short, or it has another prefix.
TEST(File, RemovingTemporaryEntriesTakesOursAndNothingElse) {
  TempDir dir;
  const fs::path staging = dir.path() / ".tarvo-update-Q1w2E3";
  fs::create_directories(staging / "inner");
  put(staging / "update", "whole program");
  put(staging / "inner" / "more", "x");
  const fs::path outside = dir.path() / "outside";
  fs::create_directory(outside);
  put(outside / "keep", "theirs");
  // Removing the staging tree has to delete this link itself; following it would empty the
  // directory outside.
  fs::create_directory_symlink(outside, staging / "link");
  const fs::path linked = dir.path() / "linked";
  put(linked, "theirs");
  // The name fits the pattern completely, so only its being a link keeps it from being removed.
  fs::create_symlink(linked, dir.path() / ".tarvo-update-Link01");
  put(dir.path() / ".tarvo-update-Ab12", "short");
  put(dir.path() / ".config.bin.Ab12Cd", "not for this prefix");

  remove_temp_entries(dir.path(), kUpdateStagingPrefix);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(read_file(outside / "keep"), "theirs");
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".tarvo-update-Link01"));
  EXPECT_EQ(read_file(linked), "theirs");
  EXPECT_TRUE(fs::exists(dir.path() / ".tarvo-update-Ab12"));
  EXPECT_TRUE(fs::exists(dir.path() / ".config.bin.Ab12Cd"));

  remove_temp_entries(dir.path(), temp_file_prefix("config.bin"));
  EXPECT_FALSE(fs::exists(dir.path() / ".config.bin.Ab12Cd"));
  // A directory that does not exist is simply passed over; the call returns no status to check.
  remove_temp_entries(dir.path() / "missing", kUpdateStagingPrefix);
}

TEST(File, RemovingTemporaryEntriesLeavesThoseTheirMakersHold) {
  TempDir dir;
  // The returned object keeps the file open and locked, so it has to stay alive for as long as the
  // entry is to be protected.
  auto live_file = create_temp_file(dir.path() / "config.bin");
  ASSERT_TRUE(live_file.ok());
  ASSERT_TRUE(live_file->file.write_all(bytes("saving")).ok());
  auto live_dir = create_temp_dir(dir.path(), kUpdateStagingPrefix);
  ASSERT_TRUE(live_dir.ok());
  put(live_dir->path / "update", "staged program");
  // These two are made by hand under fitting names and nobody locks them, which is the state a
  // killed process leaves, as its locks end with it.
  const fs::path stale_file = dir.path() / ".config.bin.Ab12Cd";
  const fs::path stale_dir = dir.path() / ".tarvo-update-Q1w2E3";
  put(stale_file, "left by a killed run");
  fs::create_directory(stale_dir);
  put(stale_dir / "update", "left by a killed run");

  remove_temp_entries(dir.path(), temp_file_prefix("config.bin"));
  remove_temp_entries(dir.path(), kUpdateStagingPrefix);
  EXPECT_FALSE(fs::exists(stale_file));
  EXPECT_FALSE(fs::exists(stale_dir));
  EXPECT_EQ(read_file(live_dir->path / "update"), "staged program");
  EXPECT_EQ(read_file(live_file->path), "saving");
  // Surviving the cleanup is not enough; the file must still be usable for the rename that
  // finishes a save.
  ASSERT_TRUE(replace_file(live_file->path, dir.path() / "config.bin").ok());
  EXPECT_EQ(read_file(dir.path() / "config.bin"), "saving");

  // Let go, they are leftovers like any other.
  auto unheld = create_temp_file(dir.path() / "config.bin");
  ASSERT_TRUE(unheld.ok());
  // The file stays open and only the lock is dropped, so its removal below shows that the lock
  // decides and not the open handle.
  ASSERT_TRUE(unheld->file.unlock().ok());
  live_dir->hold.release();
  remove_temp_entries(dir.path(), temp_file_prefix("config.bin"));
  remove_temp_entries(dir.path(), kUpdateStagingPrefix);
  EXPECT_FALSE(fs::exists(unheld->path));
  EXPECT_FALSE(fs::exists(live_dir->path));
}

// Two opens in the same process exclude each other, so the lock belongs to the open file and not
// to the process.
TEST(File, TheLockIsBetweenOpensAndIsAtFollowsTheName) {
  TempDir dir;
  const fs::path path = dir.path() / "log.bin";
  auto first = File::open_or_create(path);
  auto second = File::open_or_create(path);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first->try_lock().value());
  EXPECT_FALSE(second->try_lock().value());
  ASSERT_TRUE(first->unlock().ok());
  EXPECT_TRUE(second->try_lock().value());
  EXPECT_FALSE(first->try_lock().value());

  EXPECT_TRUE(first->is_at(path).value());
  auto replacement = create_temp_file(path);
  ASSERT_TRUE(replacement.ok());
  EXPECT_FALSE(first->is_at(replacement->path).value());
  ASSERT_TRUE(replace_file(replacement->path, path).ok());
  // After the rename the first handle still refers to the old file, which no longer has a name,
  // while the path leads to the replacement. A holder of a lock can tell in this way that its file
  // has been replaced.
  EXPECT_FALSE(first->is_at(path).value());
  EXPECT_TRUE(replacement->file.is_at(path).value());
  ASSERT_TRUE(remove_file(path).ok());
  // A missing name counts as "not there" and not as an error, since value() is taken from the
  // result.
  EXPECT_FALSE(replacement->file.is_at(path).value());
}

TEST(File, ALockWaitEndsAtItsDeadlineOrWithTheLock) {
  using namespace std::chrono_literals;
  TempDir dir;
  const fs::path path = dir.path() / "log.bin";
  auto holder = File::open_or_create(path);
  // Reading is all that holding the lock takes.
  auto reader = File::open_read(path);
  ASSERT_TRUE(holder.ok() && reader.ok());
  ASSERT_TRUE(reader->try_lock().value());
  const auto start = std::chrono::steady_clock::now();
  // Running out of time is an ordinary result holding false, not an error. The lower bound below
  // shows that the wait did not give up early.
  EXPECT_FALSE(holder->lock_until(start + 300ms).value());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);

  std::thread letting_go([&] {
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(reader->unlock().ok());
  });
  // The 30 seconds are only a ceiling; the wait should end about 100 ms in, when the other thread
  // unlocks.
  EXPECT_TRUE(holder->lock_until(std::chrono::steady_clock::now() + 30s).value());
  letting_go.join();
  EXPECT_FALSE(reader->try_lock().value());
}

TEST(File, ReplacingMoveKeepsTheHandleOnTheNewName) {
  TempDir dir;
  const fs::path target = dir.path() / "log.bin";
  put(target, "old");
  auto t = create_temp_file(target);
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t->file.write_all(bytes("new")).ok());
  ASSERT_TRUE(replace_file(t->path, target).ok());
  // Continues behind "new" at offset 3 of the same open file, so the target reads "new+" if the
  // rename moved the file itself and did not copy it.
  ASSERT_TRUE(t->file.write_all(bytes("+")).ok());
  EXPECT_EQ(read_file(target), "new+");
  EXPECT_FALSE(fs::exists(t->path));
}

// First with the target taken, where both files must stay as they were, then with the target free,
// where the same call succeeds.
TEST(File, CreatingMoveNeverReplaces) {
  TempDir dir;
  const fs::path from = dir.path() / "from";
  const fs::path to = dir.path() / "to";
  put(from, "mine");
  put(to, "theirs");
  Status s = rename_no_replace(from, to);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().io_kind(), IoKind::AlreadyExists);
  EXPECT_EQ(read_file(from), "mine");
  EXPECT_EQ(read_file(to), "theirs");

  ASSERT_TRUE(remove_file(to).ok());
  ASSERT_TRUE(rename_no_replace(from, to).ok());
  EXPECT_EQ(read_file(to), "mine");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(remove_file(from).error().io_kind(), IoKind::NotFound);
}

}  // namespace
}  // namespace tarvo::platform
