/*
 * Lets a child mode end the process before GoogleTest reads the arguments.
 */
#include "child_modes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  int exit_code = 0;
  if (tarvo::platform::test::run_child_mode(exit_code)) return exit_code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
