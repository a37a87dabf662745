/*
 * Checks which directory is chosen for runtime files: the XDG one, then the user's run directory,
 * then a fallback under the temporary directory that is created when missing. A place that is not
 * a private directory of the user is passed over, but the fallback is the last one, so there the
 * refusal becomes an error with its reason. The tests build each state on disk inside fresh
 * temporary directories.
 */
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

// The user id in the name keeps the users of a shared temporary directory apart.
fs::path fallback_in(const fs::path& temp) {
  return temp / ("io.dessa.tarvo-" + std::to_string(::geteuid()));
}

// The mode given to mkdir is narrowed by the umask, so chmod sets the exact bits afterwards.
void make_dir(const fs::path& dir, mode_t mode) {
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
  ASSERT_EQ(::chmod(dir.c_str(), mode), 0) << dir;
}

// Each row is tried as the user's run directory and as the fallback in the temporary directory.
TEST(RuntimeDir, WithoutXdgAPlaceIsUsedOnlyWhenPrivateAndARefusedFallbackSaysWhy) {
  struct Row {
    const char* name;
    // Makes the directory at the path it is given, or leaves it missing.
    std::function<void(const fs::path&)> make;
    bool used;
    // Why the fallback is refused, as the error says; empty where it is used.
    std::string refused;
  };
  const Row rows[] = {
      {"private", [](const fs::path& run) { make_dir(run, 0700); }, true, ""},
      {"missing", [](const fs::path&) {}, false, ""},
      {"group may enter", [](const fs::path& run) { make_dir(run, 0750); }, false,
       "its mode is 0750, not 0700"},
      {"others may read", [](const fs::path& run) { make_dir(run, 0704); }, false,
       "its mode is 0704, not 0700"},
      {"narrower than 0700", [](const fs::path& run) { make_dir(run, 0500); }, false,
       "its mode is 0500, not 0700"},
      {"a link to a private directory",
       [](const fs::path& run) {
         // The target itself is private, which leaves the link as the only ground for refusal.
         make_dir(run.parent_path() / "elsewhere", 0700);
         fs::create_directory_symlink(run.parent_path() / "elsewhere", run);
       },
       false, "it is a symbolic link"},
      {"a file",
       [](const fs::path& run) {
         const int fd = ::open(run.c_str(), O_CREAT | O_WRONLY, 0700);
         ASSERT_GE(fd, 0);
         ::close(fd);
       },
       false, "it is not a directory"},
      {"another user's",
       [](const fs::path& run) {
         make_dir(run, 0700);
         ASSERT_EQ(::chown(run.c_str(), ::geteuid() + 1, ::getegid()), 0)
             << "changing the owner needs root";
       },
       false, "it belongs to user " + std::to_string(::geteuid() + 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Giving a directory to another user needs root, so this row is skipped for everyone else.
    if (std::string_view(row.name) == "another user's" && ::geteuid() != 0) continue;
    TempDir root;
    const fs::path run = root / "run-user";
    const fs::path temp = root / "tmp";
    fs::create_directory(temp);
    row.make(run);
    // No value, an empty one and a relative path are all treated as if no XDG directory were set.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/run"}) {
      auto chosen = choose_runtime_dir(xdg, run, temp);
      ASSERT_TRUE(chosen.ok()) << chosen.error().full_form();
      // A refused run directory is no error here, because the fallback can still be created in the
      // empty temporary directory.
      EXPECT_EQ(*chosen, row.used ? run : fallback_in(temp));
    }

    TempDir other_root;
    const fs::path other_temp = other_root / "tmp";
    fs::create_directory(other_temp);
    row.make(fallback_in(other_temp));
    // The run directory does not exist, so the choice falls to the fallback, which the row has
    // prepared.
    auto fallback = choose_runtime_dir(nullptr, other_root / "missing", other_temp);
    // Decided by the reason and not by "used": the missing row is not used as a run directory, yet
    // as a fallback it is created and accepted.
    if (row.refused.empty()) {
      ASSERT_TRUE(fallback.ok()) << fallback.error().full_form();
      EXPECT_EQ(*fallback, fallback_in(other_temp));
    } else {
      ASSERT_FALSE(fallback.ok());
      // Whatever the reason, the error ends with the text for EACCES and has the kind
      // PermissionDenied.
      EXPECT_EQ(fallback.error().full_form(), "refused the runtime directory " +
                                                  fallback_in(other_temp).string() + ": " +
                                                  row.refused + ": " + os_error_text(EACCES));
      EXPECT_EQ(fallback.error().io_kind(), IoKind::PermissionDenied);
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
  // Mode 0755 lets others enter, so the same call now moves on to the run directory without an
  // error.
  EXPECT_EQ(choose_runtime_dir(xdg.c_str(), root / "run-user", root.path()).value(),
            root / "run-user");
}

TEST(RuntimeDir, TheFallbackIsMadePrivateAndRefusedWhenSomeoneElseMadeItOpen) {
  TempDir root;
  auto made = choose_runtime_dir(nullptr, root / "missing", root.path());
  ASSERT_TRUE(made.ok());
  struct stat st {};
  // lstat looks at the entry itself, so a link could not pass for the directory.
  ASSERT_EQ(::lstat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second call must accept the directory that the first one made.
  EXPECT_EQ(choose_runtime_dir(nullptr, root / "missing", root.path()).value(), *made);

  ASSERT_EQ(::chmod(made->c_str(), 0755), 0);
  auto refused = choose_runtime_dir(nullptr, root / "missing", root.path());
  ASSERT_FALSE(refused.ok());
  // 13 is EACCES on Linux.
  EXPECT_NE(refused.error().full_form().find("(os error 13)"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::platform::linux_detail
