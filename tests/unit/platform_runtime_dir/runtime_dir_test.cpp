#include "platform/linux/runtime_dir.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tarvo::platform::linux_detail {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

fs::path fallback_in(const fs::path& temp) {
  return temp / ("io.dessa.tarvo-" + std::to_string(::geteuid()));
}

void make_dir(const fs::path& dir, mode_t mode) {
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
  ASSERT_EQ(::chmod(dir.c_str(), mode), 0) << dir;
}

TEST(RuntimeDir, WithoutXdgTheUsersOwnRunDirectoryIsUsedOnlyWhenPrivate) {
  struct Row {
    const char* name;
    // Makes the user's run directory at the path it is given, or leaves it missing.
    std::function<void(const fs::path&)> make;
    bool used;
  };
  const Row rows[] = {
      {"private", [](const fs::path& run) { make_dir(run, 0700); }, true},
      {"missing", [](const fs::path&) {}, false},
      {"group may enter", [](const fs::path& run) { make_dir(run, 0750); }, false},
      {"others may read", [](const fs::path& run) { make_dir(run, 0704); }, false},
      {"narrower than 0700", [](const fs::path& run) { make_dir(run, 0500); }, false},
      {"a link to a private directory",
       [](const fs::path& run) {
         make_dir(run.parent_path() / "elsewhere", 0700);
         fs::create_directory_symlink(run.parent_path() / "elsewhere", run);
       },
       false},
      {"a file",
       [](const fs::path& run) {
         const int fd = ::open(run.c_str(), O_CREAT | O_WRONLY, 0700);
         ASSERT_GE(fd, 0);
         ::close(fd);
       },
       false},
      {"another user's",
       [](const fs::path& run) {
         make_dir(run, 0700);
         ASSERT_EQ(::chown(run.c_str(), ::geteuid() + 1, ::getegid()), 0)
             << "changing the owner needs root";
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (std::string_view(row.name) == "another user's" && ::geteuid() != 0) continue;
    TempDir root;
    const fs::path run = root / "run-user";
    const fs::path temp = root / "tmp";
    fs::create_directory(temp);
    row.make(run);
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/run"}) {
      auto chosen = choose_runtime_dir(xdg, run, temp);
      ASSERT_TRUE(chosen.ok()) << chosen.error().full_form();
      EXPECT_EQ(*chosen, row.used ? run : fallback_in(temp));
    }
  }
}

TEST(RuntimeDir, APrivateXdgDirectoryComesFirst) {
  TempDir root;
  make_dir(root / "xdg", 0700);
  make_dir(root / "run-user", 0700);
  const std::string xdg = (root / "xdg").string();
  EXPECT_EQ(choose_runtime_dir(xdg.c_str(), root / "run-user", root.path()).value(), root / "xdg");
  // One that others may enter is passed over for the next place.
  ASSERT_EQ(::chmod(xdg.c_str(), 0755), 0);
  EXPECT_EQ(choose_runtime_dir(xdg.c_str(), root / "run-user", root.path()).value(),
            root / "run-user");
}

TEST(RuntimeDir, TheFallbackIsMadePrivateAndRefusedWhenSomeoneElseMadeItOpen) {
  TempDir root;
  auto made = choose_runtime_dir(nullptr, root / "missing", root.path());
  ASSERT_TRUE(made.ok());
  struct stat st {};
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(choose_runtime_dir(nullptr, root / "missing", root.path()).value(), *made);

  ASSERT_EQ(::chmod(made->c_str(), 0755), 0);
  auto refused = choose_runtime_dir(nullptr, root / "missing", root.path());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().full_form().find("(os error 13)"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::platform::linux_detail
