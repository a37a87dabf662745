/*
 * Checks the log file against real files in a temporary directory. Records are first kept in
 * memory as pending; open() and append() write them out under a file lock, and the file is
 * compacted when it would hold too many records or bytes. A successful open cuts off a damaged
 * tail and sends the records, newest first, to the logs page queue. The sharing tests lock or
 * replace the file through a second handle, as another program would, and measure how long a write
 * waits. A path that can't be used disables the log file, while a lock held too long leaves the
 * way open for a later write.
 */
#include "logging/log_file.h"

#include "logging/log_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace tarvo {
namespace {

using encoding::Bytes;
using testing::encode;
using testing::header;
using testing::make_record;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The last snapshot sent on the logs page queue, or nothing.
std::optional<std::vector<LogRecord>> last_snapshot(Receiver<LogViewUpdate>& view) {
  std::optional<std::vector<LogRecord>> out;
  // Empties the queue, so a later call sees just what was sent in between.
  while (auto u = view.try_recv()) {
    if (auto* s = std::get_if<LogViewUpdate::Snapshot>(&u->item)) out = s->records;
  }
  return out;
}

// Another handle on the file holding its lock, as another program stopped in the middle of a
// write does (the lock belongs to the open file, not to the process); nothing when it could not.
std::optional<platform::File> locked_elsewhere(const std::filesystem::path& path) {
  // The lock lasts as long as the returned File is open, so the caller has to keep it in a
  // variable.
  auto file = platform::File::open_read(path);
  if (!file) return std::nullopt;
  auto locked = file->try_lock();
  if (!locked || !*locked) return std::nullopt;
  return std::move(*file);
}

std::vector<LogRecord> records_in(const std::filesystem::path& path) {
  const Bytes bytes = testing::read_file_bytes(path);
  DecodedLogFile decoded = decode_log_file(bytes);
  EXPECT_TRUE(decoded.header_ok);
  // good_end is where the last whole record stops. It must be the end of the file, so a damaged or
  // leftover tail fails the test that reads the records.
  EXPECT_EQ(decoded.good_end, bytes.size());
  return decoded.records;
}

// Members are initialised in the order written: file needs dir and view, so it comes last and is
// destroyed first.
struct Fixture {
  testing::TempDir dir;
  std::filesystem::path log_path = dir.path() / "log.bin";
  std::pair<Sender<LogViewUpdate>, Receiver<LogViewUpdate>> view =
      make_queue<LogViewUpdate>(kUnbounded);
  LogFile file{dir.path(), view.first};

  void log(LogRecord r) {
    // keep() adds to the pending records and append() writes out what is pending. A failed ASSERT
    // leaves this function, not the calling test.
    file.keep(std::move(r));
    Status s = file.append();
    ASSERT_TRUE(s.ok()) << s.error().full_form();
  }
};

TEST(LogFileOpen, TakesTheWholeRecordsOfDamagedFiles) {
  const LogRecord g1 = make_record("old one");
  const LogRecord g2 = make_record("old two", LogLevel::Warn, "why");
  const Bytes e1 = encode(g1);
  const Bytes e2 = encode(g2);
  const Bytes bad_level = [&] {
    Bytes b = e2;
    // Steps over the 4-byte length, one length byte and the detail (3 bytes for "why"), then one
    // length byte and the source file, and so lands on the level. One byte per text length holds
    // while the texts are under 128 bytes.
    b[4 + 1 + g2.detail.size() + 1 + g2.source_file.size()] = 3;
    return b;
  }();
  // The length claims one byte more than there is. The case below puts this record last, as a
  // following one would lend it the byte.
  const Bytes oversized = [&] {
    Bytes b = e2;
    b[0] = static_cast<std::uint8_t>(b[0] + 1);
    return b;
  }();
  // The length covers one byte more than the fields.
  const Bytes slack = [&] {
    Bytes b = e2;
    b[0] = static_cast<std::uint8_t>(b[0] + 1);
    b.push_back(0);
    return b;
  }();
  const Bytes bad_utf8 = [&] {
    LogRecord r = g2;
    // 0xFF occurs nowhere in valid UTF-8.
    r.message = SharedText("ok\xFF");
    return encode(r);
  }();
  Bytes bad_header = concat({header(), e1});
  // Index 45 is the last byte of the 46-byte header.
  bad_header[45] = '!';

  struct Case {
    const char* name;
    Bytes content;
    std::vector<LogRecord> kept;
  };
  // Reading stops at the first record that can't be decoded: in the level, length and UTF-8 cases
  // the intact e2 behind it is given up as well. With a bad header nothing is kept.
  const std::vector<Case> cases = {
      {"missing file", {}, {}},
      {"ten bytes of text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 't', 'e', 'x', 't'}, {}},
      {"whole records", concat({header(), e1, e2}), {g1, g2}},
      {"last record short by a byte",
       concat({header(), e1, Bytes(e2.begin(), e2.end() - 1)}),
       {g1}},
      {"level 3", concat({header(), e1, bad_level, e2}), {g1}},
      {"length beyond the end", concat({header(), e1, oversized}), {g1}},
      {"fields short of the length", concat({header(), e1, slack, e2}), {g1}},
      {"invalid UTF-8", concat({header(), e1, bad_utf8, e2}), {g1}},
      {"garbage after the records", concat({header(), e1, e2, Bytes{0xFF, 0xFF, 0xFF}}), {g1, g2}},
      {"bad header", bad_header, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (std::string(c.name) != "missing file") testing::write_file_bytes(f.log_path, c.content);
    const LogRecord n1 = make_record("new one");
    const LogRecord n2 = make_record("new two");
    // Kept before the open, so it is the open itself that writes these two, behind the records it
    // took over.
    f.file.keep(n1);
    f.file.keep(n2);
    ASSERT_TRUE(f.file.open().ok());
    EXPECT_EQ(f.file.state(), LogFileState::Open);
    EXPECT_EQ(f.file.pending(), 0u);

    // Byte for byte what must be on disk: the damaged part is gone and the new records follow the
    // last whole one directly.
    Bytes expected = header();
    for (const auto& r : c.kept) expected = concat({expected, encode(r)});
    expected = concat({expected, encode(n1), encode(n2)});
    EXPECT_EQ(testing::read_file_bytes(f.log_path), expected);

    // The page shows the newest first, so the records taken over come reversed behind n2 and n1.
    std::vector<LogRecord> shown = {n2, n1};
    shown.insert(shown.end(), c.kept.rbegin(), c.kept.rend());
    auto snapshot = last_snapshot(f.view.second);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot, shown);
  }
}

TEST(LogFileOpen, RefusesWhatIsNotARegularFile) {
  const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>>
      cases = {
          {"directory", [](const auto& p) { std::filesystem::create_directory(p); }},
          {"FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    Fixture f;
    make(f.log_path);
    f.file.keep(make_record("waiting"));
    testing::StdoutCapture out;
    // Logged, not returned; it would hang on a FIFO opened without O_NONBLOCK.
    EXPECT_TRUE(f.file.open().ok());
    const std::string printed = out.finish();
    EXPECT_NE(printed.find(" Error 无法启用日志文件\n"), std::string::npos) << printed;
    EXPECT_EQ(f.file.state(), LogFileState::Disabled);
    // The error is printed but not added to the pending records, which still hold just the one
    // kept above.
    EXPECT_EQ(f.file.pending(), 1u);
    EXPECT_FALSE(last_snapshot(f.view.second).has_value());
  }
}

TEST(LogFileOpen, ALinkInPlaceOfTheFileIsNeverWrittenThrough) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    Fixture f;
    const std::filesystem::path target = f.dir.path() / "elsewhere.bin";
    // Not a log file: an open that followed the link would find a bad header and write over this
    // content.
    const Bytes content(2000, 0x5a);
    if (!dangling) testing::write_file_bytes(target, content);
    std::filesystem::create_symlink(target, f.log_path);
    f.file.keep(make_record("waiting"));
    testing::StdoutCapture out;
    EXPECT_TRUE(f.file.open().ok());
    const std::string printed = out.finish();
    EXPECT_NE(printed.find(" Error 无法启用日志文件\n"), std::string::npos) << printed;
    EXPECT_EQ(f.file.state(), LogFileState::Disabled);
    EXPECT_EQ(f.file.pending(), 1u);
    // Opening a dangling link for creation would make its target, so the target must still be
    // missing.
    if (dangling) {
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      EXPECT_EQ(testing::read_file_bytes(target), content);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(f.log_path));
  }
}

TEST(LogFileOpen, RemovesTheTemporaryFilesOfAKilledCompaction) {
  Fixture f;
  // The first name fits a compaction's temporary file: .log.bin. plus six characters. The others
  // have a different beginning or too short an ending and must survive.
  for (const char* name : {".log.bin.Ab12Cd", ".config.bin.Ab12Cd", ".tmpAb12Cd", ".log.bin.x"})
    testing::write_file_bytes(f.dir.path() / name, {1});
  ASSERT_TRUE(f.file.open().ok());
  ASSERT_EQ(f.file.state(), LogFileState::Open);
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / ".log.bin.Ab12Cd"));
  for (const char* name : {".config.bin.Ab12Cd", ".tmpAb12Cd", ".log.bin.x"})
    EXPECT_TRUE(std::filesystem::exists(f.dir.path() / name)) << name;
}

TEST(LogFileOpen, TheFileIsItsOwnersAlone) {
  // -1: no file yet.
  for (const int mode : {-1, 0644, 0666, 0640, 0604, 0600}) {
    SCOPED_TRACE(mode);
    Fixture f;
    if (mode >= 0) {
      testing::write_file_bytes(f.log_path, header());
      ASSERT_EQ(::chmod(f.log_path.c_str(), static_cast<mode_t>(mode)), 0);
    }
    ASSERT_TRUE(f.file.open().ok());
    f.log(make_record("one"));
    struct stat st {};
    ASSERT_EQ(::stat(f.log_path.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0600, whether
    // the file is new, was open to others or had that mode already.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(records_in(f.log_path).size(), 1u);
  }
}

// Another program holds the lock for good, as one stopped in the middle of a write does.
TEST(LogFileOpen, ALockHeldTooLongLeavesTheFileInUseAndTheRecordsPending) {
  Fixture f;
  testing::write_file_bytes(f.log_path, header());
  auto other = locked_elsewhere(f.log_path);
  ASSERT_TRUE(other);
  f.file.keep(make_record("waiting"));
  testing::StdoutCapture out;
  const auto start = std::chrono::steady_clock::now();
  const Status opened = f.file.open();
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string printed = out.finish();
  // The lower bound shows that the open really waited; the two seconds above it allow for a slow
  // machine.
  EXPECT_GE(waited, kLogLockWait);
  EXPECT_LT(waited, kLogLockWait + std::chrono::seconds(2));
  // Returned as an append's time-out, and no record says that the file could not be used.
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().full_form(), "等待日志文件锁超时");
  EXPECT_EQ(opened.error().io_kind(), IoKind::TimedOut);
  EXPECT_EQ(printed, "");
  // Opening and not Disabled: a later write can still finish the open.
  EXPECT_EQ(f.file.state(), LogFileState::Opening);
  EXPECT_EQ(f.file.pending(), 1u);
  EXPECT_FALSE(last_snapshot(f.view.second).has_value());
  EXPECT_EQ(testing::read_file_bytes(f.log_path), header());
}

// The write that takes the lock at last does what the open would have done under it.
TEST(LogFileOpen, AfterALockHeldThroughTheOpenTheNextWriteOpensTheFile) {
  using Clock = std::chrono::steady_clock;
  Fixture f;
  const LogRecord earlier = make_record("earlier run");
  Bytes damaged = concat({header(), encode(earlier), encode(make_record("half written"))});
  // Without its last byte the second record is damaged, so this file needs the repair that an open
  // makes under the lock.
  damaged.pop_back();
  testing::write_file_bytes(f.log_path, damaged);
  auto other = locked_elsewhere(f.log_path);
  ASSERT_TRUE(other);
  f.file.keep(make_record("before the open"));
  ASSERT_FALSE(f.file.open().ok());

  // While it is held the writes only try it, as after an append's time-out.
  f.file.keep(make_record("while held"));
  const auto start = Clock::now();
  const Status held = f.file.append();
  EXPECT_LT(Clock::now() - start, kLogLockWait);
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().full_form(), "等待日志文件锁超时");
  EXPECT_EQ(f.file.state(), LogFileState::Opening);
  EXPECT_EQ(f.file.pending(), 2u);
  // Without the lock not even the damaged tail may be cut off.
  EXPECT_EQ(testing::read_file_bytes(f.log_path), damaged);

  ASSERT_TRUE(other->unlock().ok());
  // This one append repairs the file and writes the three pending records behind the whole one of
  // the earlier run; the half-written record is gone.
  f.log(make_record("let go"));
  EXPECT_EQ(f.file.state(), LogFileState::Open);
  EXPECT_EQ(f.file.pending(), 0u);
  const std::vector<std::string> in_order = {"earlier run", "before the open", "while held",
                                             "let go"};
  std::vector<std::string> messages;
  for (const LogRecord& r : records_in(f.log_path)) messages.push_back(r.message.str());
  EXPECT_EQ(messages, in_order);
  auto snapshot = last_snapshot(f.view.second);
  ASSERT_TRUE(snapshot.has_value());
  std::vector<std::string> shown;
  for (const LogRecord& r : *snapshot) shown.push_back(r.message.str());
  EXPECT_EQ(shown, std::vector<std::string>(in_order.rbegin(), in_order.rend()));

  // Taken, the lock is waited for again.
  ASSERT_TRUE(other->try_lock().value());
  f.file.keep(make_record("held again"));
  const auto again = Clock::now();
  EXPECT_FALSE(f.file.append().ok());
  EXPECT_GE(Clock::now() - again, kLogLockWait);
}

// The file that the write after a held lock finds cannot be opened at all: that open fails as
// the open does, once.
TEST(LogFileOpen, AFileThatCannotBeOpenedAfterAHeldLockIsAFailedOpen) {
  Fixture f;
  testing::write_file_bytes(f.log_path, header());
  auto other = locked_elsewhere(f.log_path);
  ASSERT_TRUE(other);
  f.file.keep(make_record("waiting"));
  ASSERT_FALSE(f.file.open().ok());
  // The lock in other stays with the removed file. The name now leads to a directory, which can't
  // be opened as a log.
  std::filesystem::remove(f.log_path);
  std::filesystem::create_directory(f.log_path);

  f.file.keep(make_record("next"));
  testing::StdoutCapture out;
  // Succeeds although nothing was written, since a failed open is logged and not returned. The
  // append after it finds the file disabled and must not print the error again.
  EXPECT_TRUE(f.file.append().ok());
  f.file.keep(make_record("after"));
  EXPECT_TRUE(f.file.append().ok());
  const std::string printed = out.finish();
  const auto first = printed.find(" Error 无法启用日志文件\n");
  EXPECT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find(" Error 无法启用日志文件\n", first + 1), std::string::npos) << printed;
  EXPECT_EQ(f.file.state(), LogFileState::Disabled);
  // These are waiting, next and after; the error record is not among them.
  EXPECT_EQ(f.file.pending(), 3u);
}

TEST(LogFileCompaction, The201stRecordRewritesTheFileFromMemory) {
  Fixture f;
  ASSERT_TRUE(f.file.open().ok());
  // 200 records are still within the limit, so none of these appends rewrites the file.
  for (int i = 1; i <= 200; ++i) f.log(make_record(std::to_string(i)));
  ASSERT_EQ(records_in(f.log_path).size(), 200u);

  f.log(make_record("201"));
  auto kept = records_in(f.log_path);
  // The rewrite keeps the newest 100, the new record included: 102 to 201.
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front().message.str(), "102");
  EXPECT_EQ(kept.back().message.str(), "201");

  // The count starts again at the 100 kept: 100 more fit before the next rewrite.
  for (int i = 202; i <= 301; ++i) f.log(make_record(std::to_string(i)));
  EXPECT_EQ(records_in(f.log_path).size(), 200u);
  f.log(make_record("302"));
  kept = records_in(f.log_path);
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front().message.str(), "203");
  EXPECT_EQ(kept.back().message.str(), "302");
}

// 46 + 41 x 100,000 = 4,100,046 is under 4 MiB (4,194,304), while 42 records would make 4,200,046.
// The rewrite fills at most half the limit, 2,097,152 bytes: 20 records take 2,000,046 and a 21st
// would give 2,100,046. So 23 to 42 remain.
TEST(LogFileCompaction, ARecordPassingTheSizeLimitCompactsFirst) {
  Fixture f;
  ASSERT_TRUE(f.file.open().ok());
  // 46 + 41 x 100,000 fits 4 MiB; the 42nd would not.
  for (int i = 1; i <= 41; ++i) f.log(testing::record_of_size(100'000, std::to_string(i) + ":"));
  EXPECT_EQ(std::filesystem::file_size(f.log_path), 46u + 41 * 100'000);
  f.log(testing::record_of_size(100'000, "42:"));
  // Only 20 of them fit in 2 MiB.
  EXPECT_EQ(std::filesystem::file_size(f.log_path), 46u + 20 * 100'000);
  auto kept = records_in(f.log_path);
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept.front().message.str().substr(0, 3), "23:");
  EXPECT_EQ(kept.back().message.str().substr(0, 3), "42:");
}

TEST(LogFileCompaction, KeepsTheNewestRecordsThatFitInHalfTheLimit) {
  Fixture f;
  // A full file from an earlier run makes the first append compact.
  Bytes old = header();
  for (int i = 0; i < 200; ++i) old = concat({old, encode(make_record("old"))});
  testing::write_file_bytes(f.log_path, old);
  for (int i = 1; i <= 100; ++i)
    f.file.keep(testing::record_of_size(30'000, std::to_string(i) + ":"));
  ASSERT_TRUE(f.file.open().ok());
  // The 100 records no longer count as pending, although the compaction left the oldest 31 out of
  // the file.
  EXPECT_EQ(f.file.pending(), 0u);
  // 46 + 69 x 30,000 = 2,070,046 fits in 2,097,152 bytes, and a 70th record would make 2,100,046.
  // The size thus decides before the count of 100 does, and records 32 to 100 remain.
  EXPECT_EQ(std::filesystem::file_size(f.log_path), 2'070'046u);
  auto kept = records_in(f.log_path);
  ASSERT_EQ(kept.size(), 69u);
  EXPECT_EQ(kept.front().message.str().substr(0, 3), "32:");
  EXPECT_EQ(kept.back().message.str().substr(0, 4), "100:");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()), {}), 1);
}

// Another program on the same directory: its own LogFile with its own handles.
struct OtherProgram {
  // file is built from view.first, so view must stay declared above it; members are initialised in
  // the order of their declaration.
  explicit OtherProgram(const std::filesystem::path& dir) : file(dir, view.first) {}
  std::pair<Sender<LogViewUpdate>, Receiver<LogViewUpdate>> view =
      make_queue<LogViewUpdate>(kUnbounded);
  LogFile file;

  void log(LogRecord r) {
    file.keep(std::move(r));
    Status s = file.append();
    ASSERT_TRUE(s.ok()) << s.error().full_form();
  }
};

TEST(LogFileSharing, TwoProgramsWritingOneFileLoseNoRecord) {
  Fixture f;
  OtherProgram other(f.dir.path());
  ASSERT_TRUE(f.file.open().ok());
  ASSERT_TRUE(other.file.open().ok());
  std::vector<std::string> written;
  // 301 in turns: each program compacts when its turn finds the file full, from what both
  // wrote.
  for (int i = 1; i <= 301; ++i) {
    // Odd numbers are ours and even ones theirs, so our 201st triggers the rewrite. It must carry
    // over the other program's records too, and the other program, which last wrote to the
    // replaced file, must find the new one for the 202nd.
    written.push_back((i % 2 ? "ours " : "theirs ") + std::to_string(i));
    if (i % 2)
      f.log(make_record(written.back()));
    else
      other.log(make_record(written.back()));
  }
  const auto kept = records_in(f.log_path);
  // The compaction at the 201st kept the newest 100; the 100 after it followed.
  ASSERT_EQ(kept.size(), 200u);
  // kept[0] is compared with written[301 - 200] = written[101], which is number 102.
  for (std::size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i].message.str(), written[written.size() - kept.size() + i]) << i;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()), {}), 1);
}

TEST(LogFileSharing, AnAppendWaitsWhileAnotherProgramHoldsTheFile) {
  Fixture f;
  ASSERT_TRUE(f.file.open().ok());
  f.log(make_record("first"));
  // Opened for writing as well, since this handle adds a record of its own below.
  auto other = platform::File::open_existing(f.log_path);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->try_lock().value());
  const auto size = std::filesystem::file_size(f.log_path);
  std::thread writer([&] { f.log(make_record("second")); });
  // Must stay shorter than kLogLockWait, or the writer would time out and fail its ASSERT.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(std::filesystem::file_size(f.log_path), size);
  // What the holder adds meanwhile is kept, and the waiting record follows it.
  ASSERT_TRUE(other->seek(size).ok());
  ASSERT_TRUE(other->write_all(encode(make_record("theirs"))).ok());
  ASSERT_TRUE(other->unlock().ok());
  writer.join();
  const auto kept = records_in(f.log_path);
  ASSERT_EQ(kept.size(), 3u);
  // The writer has to find the end of the file after it got the lock; an end remembered from
  // before would put its record on top of this one.
  EXPECT_EQ(kept[1].message.str(), "theirs");
  EXPECT_EQ(kept[2].message.str(), "second");
}

// Another program holds the lock for good, as one stopped in the middle of a write does.
TEST(LogFileSharing, ALockHeldTooLongCostsOneWaitAndTheRecordsStayPending) {
  using Clock = std::chrono::steady_clock;
  Fixture f;
  ASSERT_TRUE(f.file.open().ok());
  f.log(make_record("first"));
  // Compared below to show that the failed writes changed nothing.
  const Bytes written = testing::read_file_bytes(f.log_path);
  auto other = locked_elsewhere(f.log_path);
  ASSERT_TRUE(other);

  f.file.keep(make_record("second"));
  auto start = Clock::now();
  Status held = f.file.append();
  auto waited = Clock::now() - start;
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().full_form(), "等待日志文件锁超时");
  EXPECT_EQ(held.error().io_kind(), IoKind::TimedOut);
  EXPECT_GE(waited, kLogLockWait);
  EXPECT_LT(waited, kLogLockWait + std::chrono::seconds(2));
  EXPECT_EQ(f.file.pending(), 1u);

  // The lock is only tried until it is taken again.
  f.file.keep(make_record("third"));
  start = Clock::now();
  EXPECT_FALSE(f.file.append().ok());
  EXPECT_LT(Clock::now() - start, kLogLockWait);
  EXPECT_EQ(f.file.pending(), 2u);
  EXPECT_EQ(testing::read_file_bytes(f.log_path), written);

  ASSERT_TRUE(other->unlock().ok());
  // One append writes out the backlog, in the order in which the records were kept.
  f.log(make_record("fourth"));
  EXPECT_EQ(f.file.pending(), 0u);
  std::vector<std::string> messages;
  for (const LogRecord& r : records_in(f.log_path)) messages.push_back(r.message.str());
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "second", "third", "fourth"}));

  // Taken again, the lock is waited for again.
  ASSERT_TRUE(other->try_lock().value());
  f.file.keep(make_record("fifth"));
  start = Clock::now();
  EXPECT_FALSE(f.file.append().ok());
  EXPECT_GE(Clock::now() - start, kLogLockWait);
}

// Another program compacts while an append waits for the old file, then holds the new one for
// good: the wait for the new file's lock is what is left of the one time limit.
TEST(LogFileSharing, AWaitThatFollowsTheFileToItsNewNameKeepsOneTimeLimit) {
  using Clock = std::chrono::steady_clock;
  Fixture f;
  ASSERT_TRUE(f.file.open().ok());
  f.log(make_record("first"));
  auto old_file = locked_elsewhere(f.log_path);
  ASSERT_TRUE(old_file);
  const std::filesystem::path compacted = f.dir.path() / ".log.bin.Ab12Cd";
  testing::write_file_bytes(compacted, testing::read_file_bytes(f.log_path));
  // Locked before it gets the log's name, so the append can't slip in right after the replacement.
  auto new_file = locked_elsewhere(compacted);
  ASSERT_TRUE(new_file);

  f.file.keep(make_record("second"));
  std::thread other([&] {
    std::this_thread::sleep_for(kLogLockWait * 4 / 5);
    // Replace first, unlock second: the other way round the append could lock the old file while
    // it still bore the log's name, and would succeed.
    ASSERT_TRUE(platform::replace_file(compacted, f.log_path).ok());
    ASSERT_TRUE(old_file->unlock().ok());
  });
  const auto start = Clock::now();
  const Status held = f.file.append();
  const auto waited = Clock::now() - start;
  other.join();
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().io_kind(), IoKind::TimedOut);
  EXPECT_GE(waited, kLogLockWait);
  // The old file takes 4/5 of the wait, so 1/5 is left for the new one. A fresh full wait would
  // end at about 9/5 of kLogLockWait, beyond this bound of 3/2.
  EXPECT_LT(waited, kLogLockWait * 3 / 2);
  EXPECT_EQ(f.file.pending(), 1u);
}

}  // namespace
}  // namespace tarvo
