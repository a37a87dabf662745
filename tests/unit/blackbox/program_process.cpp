/*
 * Spawns a program with its output sent to files, and reaps it by polling. exit_code_ ties the
 * methods together: empty until the child has been reaped, then fixed, which keeps wait_for and
 * kill_now from using a pid the system may have given to another process.
 */
#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;

// The pointers lead into the strings of texts, which must stay alive and unchanged until the
// spawn; the closing null ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProgramProcess::ProgramProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& args,
                               const std::vector<std::string>& environment,
                               std::filesystem::path output)
    : output_(std::move(output)) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = environment;
  std::vector<char*> argv_ptrs = pointers(argv);
  std::vector<char*> envp_ptrs = pointers(envp);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::filesystem::path errors = output_;
  // Appends to the whole name: out/1.txt gets out/1.txt.err beside it. error_output builds the
  // same name.
  errors += ".err";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc =
      posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argv_ptrs.data(), envp_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn");
}

ProgramProcess::ProgramProcess(ProgramProcess&& other) noexcept
    : pid_(other.pid_), exit_code_(other.exit_code_), output_(std::move(other.output_)) {
  // Leaves the source without a child, so its destructor does not kill the process that now
  // belongs to the new object.
  other.pid_ = -1;
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !exit_code_) kill_now();
}

// Looks at least once, so a limit of zero is a plain check. A paused child counts as running,
// because waitpid is not asked to report stops.
std::optional<int> ProgramProcess::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exit_code_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // An exit with 1 gives 1; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (r < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(5ms);
  }
  return exit_code_;
}

// Rereads the file on each round and does not watch the child, so if the child ends without
// printing the text, the full limit passes.
bool ProgramProcess::wait_for_output(const std::string& text,
                                     std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

namespace {

// A file that does not exist yet reads as empty, which lets callers poll from the start.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string ProgramProcess::output() const { return read_text(output_); }

std::string ProgramProcess::error_output() const {
  std::filesystem::path errors = output_;
  errors += ".err";
  return read_text(errors);
}

void ProgramProcess::pause() { ::kill(pid_, SIGSTOP); }

void ProgramProcess::resume() { ::kill(pid_, SIGCONT); }

void ProgramProcess::kill_now() {
  if (exit_code_) return;
  ::kill(pid_, SIGKILL);
  // SIGKILL also ends a paused child. The blocking wait reaps it, and is repeated when a signal
  // interrupts it.
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exit_code_ = 128 + SIGKILL;
}

}  // namespace tarvo::blackbox
