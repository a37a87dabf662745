#pragma once

// Another process holding a file's advisory lock (flock, the lock of platform::File on Linux)
// until it is let go: a program stopped in the middle of a write, or another user's, who needs
// no more than a descriptor open for reading.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tarvo::test_support {

class LockHolder {
 public:
  // Returns once the lock is held, or the holder could not take it (held() is false then).
  explicit LockHolder(const std::filesystem::path& path) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only calls that are safe in the child of a process with threads. Nothing of the
      // parent's stays open here, so that no lock of the parent's lives on in this process.
      if (::dup2(ready[1], 0) != 0 || ::close_range(1, ~0U, 0) != 0) ::_exit(1);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(0, "1", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (pid_ < 0) {
      ::close(ready[0]);
      return;
    }
    char byte = 0;
    ssize_t n;
    do {
      n = ::read(ready[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    held_ = n == 1;
    if (!held_) let_go();
  }
  ~LockHolder() { let_go(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }

  // Ends the holder; its lock is gone when this returns.
  void let_go() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    held_ = false;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace tarvo::test_support
