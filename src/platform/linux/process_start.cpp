#include "platform/process_start.h"

#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace tarvo::platform {

Status start_process(const std::filesystem::path& exe) {
  // Every descriptor of this process is close-on-exec, so the child inherits none of them.
  std::string path = exe.native();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return AppError::os(rc);
  return {};
}

}  // namespace tarvo::platform
