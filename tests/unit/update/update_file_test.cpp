/*
 * Exercises write_update_file against a real temporary directory: each test signs some bytes,
 * offers them for a program path and checks either the staged result or that no staging directory
 * remains. The fixture supplies the installed program, the signer and the stage helper, which uses
 * a fresh lock for each call. Tests that need another program path or a lock that outlives the
 * call use write_update_file directly.
 */
#include "update/update_file.h"

#include "support/temp_dir.h"
#include "release_signer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace tarvo::update {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looks at the name prefix alone and does not descend, so a leftover with any random suffix
// counts.
std::vector<fs::path> staging_dirs(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".tarvo-update-")) out.push_back(entry.path());
  return out;
}

class UpdateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_ / "tarvo";
    std::ofstream(exe_) << "old";
    // The mode is set explicitly because that of a newly created file depends on the umask of
    // whoever runs the test.
    fs::permissions(exe_, fs::perms(0755));
  }

  // The lock is new, so try_lock cannot find it taken and its result can be dereferenced. It also
  // ends with the call, which is why the test about releasing the lock keeps one of its own.
  Result<StagedUpdate> stage(const std::string& bytes, const Signature& signature) {
    AsyncMutex lock;
    return write_update_file(bytes, signature, signer_.public_key(), exe_, *lock.try_lock());
  }

  test_support::TempDir dir_;
  fs::path exe_;
  Signature signature_of(std::string_view bytes) const {
    return *signature_from_bytes(signer_.sign(bytes));
  }

  fakes::TestSigner signer_;
};

TEST_F(UpdateFile, AVerifiedFileIsStagedBesideTheProgramWithItsMode) {
  // The literal is split after \x7f because E is a hexadecimal digit and would be drawn into the
  // escape. The explicit length 7 (1 + 3 + 3) keeps the zero byte, where a plain C string would
  // end.
  const std::string bytes = std::string(
                                "\x7f"
                                "ELF\0\1\2",
                                7) +
                            std::string(100000, 'z');
  // 0555 has no owner write bit, so the content must get written although the final mode forbids
  // writing.
  for (unsigned mode : {0755u, 0555u, 0700u}) {
    fs::permissions(exe_, fs::perms(mode));
    auto staged = stage(bytes, signature_of(bytes));
    ASSERT_TRUE(staged) << staged.error().full_form();
    const std::string name = staged->staging_dir().filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.tarvo-update-[A-Za-z0-9]{6})"))) << name;
    EXPECT_EQ(staged->staging_dir().parent_path(), dir_.path());
    EXPECT_EQ(staged->update_file(), staged->staging_dir() / "update");
    EXPECT_EQ(staged->executable(), exe_);
    EXPECT_EQ(read_file(staged->update_file()), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(staged->update_file().c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so an extra bit there fails the
    // comparison too.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  // The set-id bits are never copied.
  fs::permissions(exe_, fs::perms(04755));
  auto staged = stage(bytes, signature_of(bytes));
  ASSERT_TRUE(staged);
  struct stat st {};
  ASSERT_EQ(::stat(staged->update_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(UpdateFile, ABadSignatureCreatesNothing) {
  const std::string bytes = "new version";
  Signature signature = signature_of(bytes);
  signature[0] ^= 0x01;
  auto staged = stage(bytes, signature);
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().chain(), std::vector<std::string>{"Unspecified"});
  // The reverse case: the signature is genuine, but one bit of the content differs from what was
  // signed.
  std::string changed = bytes;
  changed[0] ^= 0x01;
  auto other = stage(changed, signature_of(bytes));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().full_form(), "Unspecified");
  EXPECT_TRUE(staging_dirs(dir_.path()).empty());
}

TEST_F(UpdateFile, AnUnwritableDirectoryLeavesNothingBehind) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::permissions(dir_.path(), fs::perms(0555));
  const std::string bytes = "new version";
  auto staged = stage(bytes, signature_of(bytes));
  // Write permission returns before the first assertion, since a failing ASSERT leaves the test at
  // once and the temporary directory still has to be removable.
  fs::permissions(dir_.path(), fs::perms(0755));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().chain().at(0), "无法在安装目录创建更新临时文件");
  EXPECT_NE(staged.error().chain().at(1).find("os error 13"), std::string::npos);
  EXPECT_TRUE(staging_dirs(dir_.path()).empty());
}

TEST_F(UpdateFile, AnInstallationDirectoryThatIsNoDirectoryIsReported) {
  std::ofstream(dir_ / "plain") << "x";
  const std::string bytes = "new version";
  AsyncMutex lock;
  auto staged = write_update_file(bytes, signature_of(bytes), signer_.public_key(),
                                  dir_ / "plain" / "tarvo", *lock.try_lock());
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().chain().at(0), "无法在安装目录创建更新临时文件");
  // Error 20 is ENOTDIR on Linux: the parent of the program path is the regular file "plain".
  EXPECT_NE(staged.error().chain().at(1).find("os error 20"), std::string::npos);
  EXPECT_TRUE(staging_dirs(dir_.path()).empty());
}

TEST_F(UpdateFile, AMissingProgramRemovesTheNewDirectory) {
  fs::remove(exe_);
  const std::string bytes = "new version";
  auto staged = stage(bytes, signature_of(bytes));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().chain().at(0), "无法读取当前程序的权限");
  EXPECT_TRUE(staging_dirs(dir_.path()).empty());
}

TEST_F(UpdateFile, AProgramPathWithoutADirectoryIsRefused) {
  const std::string bytes = "new version";
  AsyncMutex lock;
  // A bare file name has an empty parent path, so there is no directory to stage in.
  auto staged = write_update_file(bytes, signature_of(bytes), signer_.public_key(), "tarvo",
                                  *lock.try_lock());
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().full_form(), "无法确定应用的安装目录");
}

TEST_F(UpdateFile, TheLockIsFreeAgainWhateverTheOutcome) {
  AsyncMutex lock;
  const std::string bytes = "new version";
  Signature bad = signature_of(bytes);
  bad[5] ^= 0x10;
  EXPECT_FALSE(write_update_file(bytes, bad, signer_.public_key(), exe_, *lock.try_lock()));
  // The guard from this probe is a temporary that ends with the statement, so the lock is free for
  // the next call.
  EXPECT_TRUE(lock.try_lock());
  auto staged =
      write_update_file(bytes, signature_of(bytes), signer_.public_key(), exe_, *lock.try_lock());
  EXPECT_TRUE(staged);
  // The staged update is still alive here, so holding one must not keep the lock taken.
  EXPECT_TRUE(lock.try_lock());
}

}  // namespace
}  // namespace tarvo::update
