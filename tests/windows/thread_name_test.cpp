/*
 * Names a short-lived thread, reads the name back through Windows, and checks that the calling
 * thread's own description is unchanged.
 */
#include "platform/thread_name.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace tarvo::platform::test {
namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

std::wstring current_thread_description() {
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  // Both fallback strings differ from the expected name, so a missing export or failed call fails
  // the test.
  if (!get) return L"(no GetThreadDescription)";
  PWSTR text = nullptr;
  if (FAILED(get(GetCurrentThread(), &text))) return L"(failed)";
  std::wstring out(text);
  // Windows allocates the text; it is freed only after being copied.
  LocalFree(text);
  return out;
}

TEST(ThreadName, SetsTheDescriptionOfTheCallingThreadOnly) {
  const std::wstring before = current_thread_description();
  std::wstring named;
  std::thread([&] {
    set_current_thread_name("tarvo-storage");
    named = current_thread_description();
  }).join();
  EXPECT_EQ(named, L"tarvo-storage");
  EXPECT_EQ(current_thread_description(), before);
}

}  // namespace
}  // namespace tarvo::platform::test
