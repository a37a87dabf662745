#include "app/run_app.h"
#include "cli/command_line.h"
#include "networking/http_memory.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/exe_path.h"
#include "platform/process_setup.h"

#include <variant>

// An exception that gets this far is a fault of the program: std::terminate's abort keeps the
// state it was thrown in for the crash report.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  using namespace tarvo;
  if (auto cleared = http::clear_tls_memory_on_free(); !cleared) {
    platform::console_println("TARVO: " + cleared.error().full_form());
    return 1;
  }
  platform::prepare_process();
  // Before anything can rename the executable (a self-update does).
  (void)platform::data_dir();

  const auto parsed = cli::parse_command_line(platform::command_line_words(argc, argv));
  if (std::holds_alternative<cli::Help>(parsed)) {
    for (const auto& line : cli::help_lines()) platform::console_println(line);
    return 0;
  }
  if (const auto* err = std::get_if<cli::CommandLineError>(&parsed)) {
    platform::console_println("TARVO: " + err->text + "\nTry `--help` for more information");
    return 2;
  }
  auto result = run_app(std::get<LaunchMode>(parsed));
  if (!result) {
    platform::console_println("TARVO: " + result.error().full_form());
    return 1;
  }
  return *result;
}
