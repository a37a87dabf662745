/*
 * Compares the program's own path and data directory with what Windows reports for the running
 * module, and checks that every caller gets one shared object. A copy started from another
 * directory must report the copy's place.
 */
#include "child_process.h"
#include "platform/exe_path.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace tarvo::platform::test {
namespace {

using test_support::TempDir;

std::wstring module_file_name() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  // The call returns the length without the terminator, so a failure, which returns 0, gives an
  // empty string.
  return std::wstring(buf, n);
}

TEST(ExePath, IsTheModulePathAndItsDirectory) {
  EXPECT_EQ(current_exe_path().wstring(), module_file_name());
  EXPECT_EQ(data_dir(), current_exe_path().parent_path());
  EXPECT_FALSE(data_dir().empty());
}

TEST(ExePath, ComputedOnceForAllThreads) {
  std::vector<const std::filesystem::path*> seen(8);
  std::vector<std::thread> threads;
  // Each thread stores an address, so equal pointers prove one shared object.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &data_dir(); });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, &data_dir());
  EXPECT_EQ(&current_exe_path(), &current_exe_path());
}

// The path as it was started, spaces and all, not where the test executable was built.
TEST(ExePath, CopyReportsItsOwnPath) {
  TempDir dir;
  const auto sub = dir / L"程序 目录";
  std::filesystem::create_directories(sub);
  const auto copy = sub / L"copy 副本.exe";
  std::filesystem::copy_file(current_exe_path(), copy);

  // The child prints both paths as UTF-8, one per line.
  const ChildRun run = run_exe(copy.wstring(), L"child-exe-path");
  ASSERT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.output,
            windows::to_utf8(copy.wstring()) + "\n" + windows::to_utf8(sub.wstring()) + "\n");
}

}  // namespace
}  // namespace tarvo::platform::test
