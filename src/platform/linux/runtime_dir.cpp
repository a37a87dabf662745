#include "platform/linux/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tarvo::platform::linux_detail {
namespace {

bool is_private_dir(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Another user may have made the name first, or replaced it by a link: the lstat check
// refuses both.
bool is_own_0700_dir(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && is_private_dir(st) && (st.st_mode & 0777) == 0700;
}

std::filesystem::path system_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && tmp[0] == '/') return tmp;
  return "/tmp";
}

}  // namespace

Result<std::filesystem::path> choose_runtime_dir(const char* xdg_runtime_dir,
                                                 const std::filesystem::path& user_run_dir,
                                                 const std::filesystem::path& temp_dir) {
  if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') {
    struct stat st {};
    if (::stat(xdg_runtime_dir, &st) == 0 && is_private_dir(st))
      return std::filesystem::path(xdg_runtime_dir);
  }
  if (is_own_0700_dir(user_run_dir)) return user_run_dir;
  const auto dir = temp_dir / (std::string("io.dessa.tarvo-") + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return AppError::os(errno);
  if (!is_own_0700_dir(dir)) {
    struct stat st {};
    return AppError::os(::lstat(dir.c_str(), &st) != 0 ? errno : EACCES);
  }
  return dir;
}

Result<std::filesystem::path> instance_runtime_dir() {
  return choose_runtime_dir(std::getenv("XDG_RUNTIME_DIR"),
                            "/run/user/" + std::to_string(::geteuid()), system_temp_dir());
}

}  // namespace tarvo::platform::linux_detail
