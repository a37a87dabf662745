#pragma once

// The program under test as a child process, its console output going to a file.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::blackbox {

class ProgramProcess {
 public:
  // `environment` replaces the test's own; stdout goes to `output`, stderr (Qt's warnings, say)
  // beside it with the extension ".err".
  ProgramProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, std::filesystem::path output);
  ProgramProcess(ProgramProcess&& other) noexcept;
  ProgramProcess& operator=(ProgramProcess&&) = delete;
  // A process still running is killed.
  ~ProgramProcess();

  // The exit code (128 + the signal for a killed process) once it ended within `limit`.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  bool running() { return !wait_for(std::chrono::milliseconds(0)); }
  // Waits until the output holds `text`, looking often enough to catch the moment; false after
  // `limit`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) const;
  // What the program printed on stdout so far.
  std::string output() const;
  // What it printed on stderr so far.
  std::string error_output() const;
  void kill_now();
  // SIGSTOP and SIGCONT: the process freezes where it is and later goes on.
  void pause();
  void resume();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::filesystem::path output_;
};

}  // namespace tarvo::blackbox
