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

std::filesystem::path system_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && tmp[0] == '/') return tmp;
  return "/tmp";
}

}  // namespace

Result<std::filesystem::path> instance_runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    struct stat st {};
    if (::stat(xdg, &st) == 0 && is_private_dir(st)) return std::filesystem::path(xdg);
  }
  // Another user may have made the name first, or replaced it by a link: the lstat check
  // refuses both.
  const auto dir =
      system_temp_dir() / (std::string("io.dessa.tarvo-") + std::to_string(::geteuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return AppError::os(errno);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return AppError::os(errno);
  if (!is_private_dir(st) || (st.st_mode & 0777) != 0700) return AppError::os(EACCES);
  return dir;
}

}  // namespace tarvo::platform::linux_detail
