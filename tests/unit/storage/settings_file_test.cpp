/*
 * Pins the binary form of config.bin and how the file is read and put in place. The first half
 * works in memory: settings pass through encode_config and decode_config_bytes, and hand-written
 * records check the decoder against exact bytes and error texts. The second half uses a temporary
 * directory: load_config turns whatever lies at config_path into a ConfigState, and
 * write_config_file returns a prepared temporary file that create or replace then moves onto the
 * target.
 */
#include "app/storage/settings_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

namespace tarvo::storage {
namespace {

using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Copied here as text, so a change of wording has to be repeated in this constant.
constexpr const char* kIntervalMessage = "重连间隔必须在 10 到 3600 秒之间，0 表示关闭";

// Joins the real header to record bytes written by hand, so the decoder cases do not depend on
// encode_config and can hold damaged or non-minimal records.
Bytes with_header(std::initializer_list<std::uint8_t> record) {
  Bytes b(kConfigHeader.begin(), kConfigHeader.end());
  b.insert(b.end(), record);
  return b;
}

// The record order is enhanced security, device type, auth mode, close action, interval, network
// change, wake. The interval is a zigzag varint: 60 becomes 120, which is 0x78.
Settings example_settings() {
  Settings s;
  s.dorm_enhanced_security = false;
  s.dorm_device_type = DeviceType::Phone;
  s.dorm_auth_mode = DormAuthMode::Seamless;
  s.close_action = CloseAction::Quit;
  s.check_interval_secs = 60;
  s.check_on_network_change = true;
  s.check_on_wake = true;
  return s;
}

TEST(ConfigEncoding, ExampleRecordBytes) {
  EXPECT_EQ(encode_config(example_settings()),
            with_header({0x00, 0x01, 0x01, 0x00, 0x78, 0x01, 0x01}));
}

// Zigzag doubles the interval, so 63 gives 126 and fits one varint byte, while 64 gives 128 and
// needs two. With 49 header bytes and six one-byte fields that makes 56 or 57 bytes.
TEST(ConfigEncoding, FileSizeFollowsTheIntervalVarint) {
  Settings s = example_settings();
  for (auto [secs, size] : {std::pair{0, 56}, {10, 56}, {63, 56}, {64, 57}, {3600, 57}}) {
    s.check_interval_secs = secs;
    const Bytes b = encode_config(s);
    EXPECT_EQ(b.size(), static_cast<std::size_t>(size)) << secs;
    auto back = decode_config_bytes(b);
    ASSERT_TRUE(back) << secs;
    EXPECT_EQ(*back, s);
  }
}

struct DecodeCase {
  const char* name;
  Bytes bytes;
  // Expected error text; nothing when the file must be accepted.
  std::optional<std::string> error;
  // Must be set whenever error is empty, because the loop dereferences it for accepted files.
  std::optional<Settings> settings = std::nullopt;
};

Settings with(std::int32_t interval, DeviceType device = DeviceType::Phone) {
  Settings s = example_settings();
  s.check_interval_secs = interval;
  s.dorm_device_type = device;
  return s;
}

TEST(ConfigDecoding, DamagedAndEdgeFiles) {
  // Inserting one byte and cutting back to 49 keeps the record at its usual offset, so the header
  // has to be refused for its content and not for its length.
  Bytes crlf(kConfigHeader.begin(), kConfigHeader.end());
  crlf.insert(crlf.begin() + 17, '\r');
  crlf.resize(49);
  crlf.insert(crlf.end(), {0x00, 0x01, 0x01, 0x00, 0x78, 0x01, 0x01});
  Bytes short_header(kConfigHeader.begin(), kConfigHeader.begin() + 48);
  // Numbers are varints, low seven bits first. 0x81 0x00 is a padded 1 and is accepted. With 0x0F
  // as fifth byte, 15 << 28 gives 4026531840, which fits 32 bits and fails only as an enum index;
  // 0x10 there would set bit 32, so the varint itself is refused. For the interval, 0xA0 0x38 is
  // 32 + 56 * 128 = 7200, which zigzag halves to 3600. The range is checked before the next field
  // is read: a final 0x0A, meaning 5, reports the range and not the missing bytes.
  const std::vector<DecodeCase> cases = {
      {"empty", {}, "无法识别配置文件格式"},
      {"48 bytes", short_header, "无法识别配置文件格式"},
      {"CR before LF in header", crlf, "无法识别配置文件格式"},
      {"header only", with_header({}), "unexpected end of data"},
      {"bool byte 2", with_header({0x02, 0x01, 0x01, 0x00, 0x78, 0x01, 0x01}),
       "invalid bool byte 2"},
      {"device type 2", with_header({0x00, 0x02, 0x01, 0x00, 0x78, 0x01, 0x01}),
       "invalid enum variant index 2"},
      {"auth mode 2", with_header({0x00, 0x01, 0x02, 0x00, 0x78, 0x01, 0x01}),
       "invalid enum variant index 2"},
      {"close action 2", with_header({0x00, 0x01, 0x01, 0x02, 0x78, 0x01, 0x01}),
       "invalid enum variant index 2"},
      {"device type non-minimal", with_header({0x00, 0x81, 0x00, 0x01, 0x00, 0x78, 0x01, 0x01}),
       std::nullopt, with(60)},
      {"device type five bytes, fifth 0x0F",
       with_header({0x00, 0x80, 0x80, 0x80, 0x80, 0x0F, 0x01, 0x00, 0x78, 0x01, 0x01}),
       "invalid enum variant index 4026531840"},
      {"device type fifth byte 0x10",
       with_header({0x00, 0x81, 0x80, 0x80, 0x80, 0x10, 0x01, 0x00, 0x78, 0x01, 0x01}),
       "varint is too long"},
      {"device type six bytes",
       with_header({0x00, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01, 0x00, 0x78, 0x01, 0x01}),
       "varint is too long"},
      {"interval 0", with_header({0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01}), std::nullopt,
       with(0)},
      {"interval 10", with_header({0x00, 0x01, 0x01, 0x00, 0x14, 0x01, 0x01}), std::nullopt,
       with(10)},
      {"interval 3600", with_header({0x00, 0x01, 0x01, 0x00, 0xA0, 0x38, 0x01, 0x01}), std::nullopt,
       with(3600)},
      {"interval 60 non-minimal",
       with_header({0x00, 0x01, 0x01, 0x00, 0xF8, 0x80, 0x00, 0x01, 0x01}), std::nullopt, with(60)},
      {"interval 9", with_header({0x00, 0x01, 0x01, 0x00, 0x12, 0x01, 0x01}), kIntervalMessage},
      {"interval 3601", with_header({0x00, 0x01, 0x01, 0x00, 0xA2, 0x38, 0x01, 0x01}),
       kIntervalMessage},
      {"interval -1", with_header({0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x01}), kIntervalMessage},
      {"interval over-long",
       with_header({0x00, 0x01, 0x01, 0x00, 0xF8, 0x80, 0x80, 0x80, 0x80, 0x00}),
       "varint is too long"},
      {"interval 5 then truncated", with_header({0x00, 0x01, 0x01, 0x00, 0x0A}), kIntervalMessage},
      {"bad last bool", with_header({0x00, 0x01, 0x01, 0x00, 0x78, 0x01, 0xFF}),
       "invalid bool byte 255"},
      {"one extra byte", with_header({0x00, 0x01, 0x01, 0x00, 0x78, 0x01, 0x01, 0x00}),
       "配置文件包含多余数据"},
  };
  for (const auto& c : cases) {
    auto r = decode_config_bytes(c.bytes);
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().full_form(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().full_form();
      EXPECT_EQ(*r, *c.settings) << c.name;
    }
  }
}

// An interval of 3600 takes two bytes, so one of the cuts falls inside a varint. Up to 48 bytes
// the header is incomplete; from 49 on it matches and the record runs out.
TEST(ConfigDecoding, TruncatedAtEveryByte) {
  const Bytes full = encode_config(with(3600));
  ASSERT_EQ(full.size(), 57u);
  for (std::size_t n = 0; n < full.size(); ++n) {
    auto r = decode_config_bytes(std::span(full).first(n));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error().full_form(), n < 49 ? "无法识别配置文件格式" : "unexpected end of data")
        << n;
  }
  EXPECT_TRUE(decode_config_bytes(full));
}

class ConfigFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path config() const { return config_path(dir.path()); }
};

TEST_F(ConfigFileTest, MissingFileIsNotConfigured) {
  EXPECT_TRUE(load_config(dir.path()).is_not_configured());
}

// The kind matters as well as the text: setup offers a re-setup for an Invalid file and refuses a
// Read error.
TEST_F(ConfigFileTest, RejectedFileIsInvalid) {
  test::write_file_bytes(config(), with_header({0x00, 0x01, 0x01, 0x00, 0x78, 0x01, 0x01, 0x00}));
  const ConfigState state = load_config(dir.path());
  ASSERT_NE(state.error(), nullptr);
  EXPECT_EQ(state.error()->kind, ConfigLoadError::Kind::Invalid);
  EXPECT_EQ(state.error()->text(), "配置文件包含多余数据");
  EXPECT_EQ(state.error()->debug(), "Invalid(\n    配置文件包含多余数据,\n)");
}

TEST_F(ConfigFileTest, HugeFileIsExtraDataAfterACappedRead) {
  Bytes b = encode_config(example_settings());
  b.resize(8 << 20, 0);
  test::write_file_bytes(config(), b);
  const ConfigState state = load_config(dir.path());
  ASSERT_NE(state.error(), nullptr);
  EXPECT_EQ(state.error()->text(), "配置文件包含多余数据");
}

TEST_F(ConfigFileTest, UnreadableFilesAreReadErrors) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      // Must not wait for a writer to open the other end.
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      // Tests run as root, where mode 000 still reads; a symlink loop cannot be opened by anyone.
      {"symlink loop",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink(p, p); }},
  };
  // Each case needs a new directory, since all of them create their object under the same
  // config.bin name.
  for (const auto& c : cases) {
    TempDir d;
    c.make(config_path(d.path()));
    const ConfigState state = load_config(d.path());
    ASSERT_NE(state.error(), nullptr) << c.name;
    EXPECT_EQ(state.error()->kind, ConfigLoadError::Kind::Read) << c.name;
    EXPECT_NE(state.error()->text().find("(os error "), std::string::npos) << state.error()->text();
    EXPECT_EQ(state.error()->debug().rfind("Read(\n    ", 0), 0u) << c.name;
  }
}

// The first move uses create on a free name, the second uses replace on the file just made. The
// single entry left at the end shows that neither temporary file stayed behind.
TEST_F(ConfigFileTest, WritingTwiceGivesIdenticalFilesAndLoads) {
  auto first = write_config_file(dir.path(), example_settings());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->create(config()));
  first->close();
  const Bytes once = test::read_file_bytes(config());
  auto second = write_config_file(dir.path(), example_settings());
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->replace(config()));
  second->close();
  EXPECT_EQ(test::read_file_bytes(config()), once);
  EXPECT_EQ(once, encode_config(example_settings()));
  const ConfigState state = load_config(dir.path());
  ASSERT_NE(state.settings(), nullptr);
  EXPECT_EQ(*state.settings(), example_settings());
  EXPECT_EQ(test::entries(dir.path()).size(), 1u);
}

// The temporary file is made in the target's own directory. The inner block destroys prepared
// before the entries are counted, and by then the file that create could not move must be gone.
TEST_F(ConfigFileTest, CreatingMoveNeverReplacesAndTheTempFileGoes) {
  const Bytes other = {1, 2, 3};
  test::write_file_bytes(config(), other);
  {
    auto prepared = write_config_file(dir.path(), example_settings());
    ASSERT_TRUE(prepared);
    const std::filesystem::path temp = prepared->path();
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_TRUE(std::filesystem::exists(temp));
    auto moved = prepared->create(config());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().io_kind(), IoKind::AlreadyExists);
    const auto chain = moved.error().chain();
    ASSERT_EQ(chain.size(), 2u);
    // The outer text already contains its cause, so a message that joins the whole chain shows the
    // system text twice.
    EXPECT_EQ(chain[0], "failed to persist temporary file: " + chain[1]);
  }
  EXPECT_EQ(test::read_file_bytes(config()), other);
  EXPECT_EQ(test::entries(dir.path()).size(), 1u);
}

// The result is a temporary that dies at the end of the statement, with neither create nor replace
// called on it.
TEST_F(ConfigFileTest, DroppedPreparedFileIsDeleted) {
  { ASSERT_TRUE(write_config_file(dir.path(), example_settings())); }
  EXPECT_TRUE(test::entries(dir.path()).empty());
}

TEST_F(ConfigFileTest, WriteFailsInAMissingDirectory) {
  auto r = write_config_file(dir / "absent", example_settings());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().io_kind(), IoKind::NotFound);
}

}  // namespace
}  // namespace tarvo::storage
