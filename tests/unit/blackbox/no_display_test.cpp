#include "logging/log_codec.h"
#include "program_fixture.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvo::blackbox {
namespace {

using test_support::read_file_bytes;

TEST_F(ProgramTest, WithoutADisplayAWindowedStartEndsWithOneLineAndTheLogKept) {
  write_config();
  // Neither DISPLAY nor WAYLAND_DISPLAY is passed on; now Qt has to look for itself.
  std::erase(environment_, "QT_QPA_PLATFORM=offscreen");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"hidden"}}) {
    const std::string mode = args.empty() ? "plain start" : args.front();
    const Finished finished = run(args);
    EXPECT_EQ(finished.exit_code, 1) << mode;
    EXPECT_EQ(finished.output, "TARVO: could not connect to display\n") << mode;
    EXPECT_EQ(finished.error_output, "") << mode;

    const std::vector<std::uint8_t> log = read_file_bytes(app_dir_ / "log.bin");
    const DecodedLogFile decoded = decode_log_file(log);
    EXPECT_TRUE(decoded.header_ok) << mode;
    EXPECT_EQ(decoded.good_end, log.size()) << mode;
  }
  // The instance lock was released: a later start is a primary again, and fails the same way.
  EXPECT_EQ(run({"hidden"}).output, "TARVO: could not connect to display\n");
}

}  // namespace
}  // namespace tarvo::blackbox
