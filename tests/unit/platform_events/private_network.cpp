/*
 * Runs test code in a network namespace of its own and sets up links there through the ip program.
 * The thread enters the namespace before it calls the body, and the child processes that ip()
 * forks inherit it.
 */
#include "private_network.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace tarvo::test {

std::string run_in_private_network(const std::function<void()>& body) {
  std::string why;
  // A separate thread, because unshare moves only the calling thread; the rest of the test program
  // keeps its network.
  std::thread t([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return;
    }
    if (ip({"link", "set", "lo", "up"}) != 0) {
      why = "ip(8) is missing or refused to work";
      return;
    }
    body();
  });
  t.join();
  return why;
}

int ip(std::initializer_list<const char*> args) {
  std::vector<char*> argv{const_cast<char*>("ip")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execvp("ip", argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1, and a failed exec shows as 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool add_veth_pair() {
  return ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}) == 0 &&
         ip({"link", "set", "v0", "up"}) == 0 && ip({"link", "set", "v1", "up"}) == 0;
}

}  // namespace tarvo::test
