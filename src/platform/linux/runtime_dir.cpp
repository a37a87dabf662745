/*
 * Picks the directory for the user's runtime files from three places in turn: the one the
 * environment names, the per-user run directory, and one made in the temporary directory. The
 * first two are passed over when they do not qualify; the last has no successor, so its failure
 * becomes the caller's error. Ownership is judged by the effective user id throughout.
 */
#include "platform/linux/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace tarvo::platform::linux_detail {
namespace {

bool is_private_dir(const struct stat& st) {
  // Any bit for group or others disqualifies: 0750 & 077 leaves 050. The owner's own bits are not
  // looked at, unlike in `refusal`.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Why what lstat found is not a 0700 directory of this user, in words that tell the user what
// to mend; nothing when it is one. Another user may have made the name first, or replaced it by
// a link: lstat sees both.
std::optional<std::string> refusal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "it is not a directory";
  if (st.st_uid != ::geteuid()) return "it belongs to user " + std::to_string(st.st_uid);
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 0777));
    return std::string("its mode is ") + mode + ", not 0700";
  }
  return std::nullopt;
}

bool is_own_0700_dir(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && !refusal(st);
}

std::filesystem::path system_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative path would depend on the working directory, so it is ignored.
  if (tmp && tmp[0] == '/') return tmp;
  return "/tmp";
}

}  // namespace

Result<std::filesystem::path> choose_runtime_dir(const char* xdg_runtime_dir,
                                                 const std::filesystem::path& user_run_dir,
                                                 const std::filesystem::path& temp_dir) {
  if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') {
    struct stat st {};
    // Unlike the checks below, stat follows a link, so the variable may name a link to a directory
    // that qualifies.
    if (::stat(xdg_runtime_dir, &st) == 0 && is_private_dir(st))
      return std::filesystem::path(xdg_runtime_dir);
  }
  if (is_own_0700_dir(user_run_dir)) return user_run_dir;
  const auto dir = temp_dir / (std::string("io.dessa.tarvo-") + std::to_string(::geteuid()));
  // An existing entry is no failure yet, as an earlier run may have made it; the lstat below
  // decides.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return AppError::os(errno).context("could not create the runtime directory " + dir.string());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    return AppError::os(errno).context("could not examine the runtime directory " + dir.string());
  if (auto why = refusal(st))
    return AppError::os(EACCES).context("refused the runtime directory " + dir.string() + ": " +
                                        *why);
  return dir;
}

Result<std::filesystem::path> instance_runtime_dir() {
  return choose_runtime_dir(std::getenv("XDG_RUNTIME_DIR"),
                            "/run/user/" + std::to_string(::geteuid()), system_temp_dir());
}

}  // namespace tarvo::platform::linux_detail
