/*
 * Tries the credential store, the NCSI policy reader and the logon task scheduler against the
 * system they run on, so results depend on its state: the policy value and the logon task must be
 * absent at the start. The scheduler test skips itself where the service or the logon trigger is
 * unavailable.
 */
#include "platform/credential_store.h"
#include "platform/logon_task.h"
#include "platform/ncsi_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::platform {
namespace {

// The bytes are copied inside the callback because a span does not own what it points to. The
// first check covers a failed read, the second a read that found no credential.
std::vector<std::uint8_t> read_back() {
  std::vector<std::uint8_t> out;
  auto found = read_credential_blob(
      [&](std::span<const std::uint8_t> b) { out.assign(b.begin(), b.end()); });
  EXPECT_TRUE(found);
  EXPECT_TRUE(found && *found);
  return out;
}

TEST(CredentialManager, BlobRoundTripAndReplace) {
  const std::vector<std::uint8_t> first = {0x03, 'a', 'b', 'c', 0x02, 'p', 'w'};
  ASSERT_TRUE(write_credential_blob(first));
  EXPECT_EQ(read_back(), first);
  // Exactly the size limit, so the largest allowed blob must be accepted, and it must fully
  // replace the shorter one.
  const std::vector<std::uint8_t> second(kCredentialBlobLimit, 0x41);
  ASSERT_TRUE(write_credential_blob(second));
  EXPECT_EQ(read_back(), second);
}

TEST(NcsiPolicy, AbsentValueReadsAsProbing) {
  auto v = read_ncsi_policy();
  ASSERT_TRUE(v) << v.error().full_form();
  EXPECT_FALSE(*v);
}

// Wine registers and reads back tasks, but never runs logon triggers.
TEST(TaskScheduler, RegisterAndReadBack) {
  auto scheduler = connect_logon_task_scheduler();
  // A headless Wine prefix does not start its Task Scheduler service.
  if (!scheduler && scheduler.error().os_code() == static_cast<int>(0x80041315u))
    GTEST_SKIP() << "Task Scheduler service not running: " << scheduler.error().full_form();
  ASSERT_TRUE(scheduler) << scheduler.error().full_form();
  const std::filesystem::path exe = L"C:\\Program Files\\tarvo\\tarvo.exe";
  auto relative = (*scheduler)->register_task(L"tarvo.exe", false);
  ASSERT_FALSE(relative);
  // 0x80070057 is E_INVALIDARG.
  EXPECT_EQ(relative.error().full_form(), "登录启动程序必须使用绝对路径 (HRESULT 0x80070057)");
  // Also shows that the refused registration left no task behind.
  auto absent = (*scheduler)->find_task();
  ASSERT_TRUE(absent) << absent.error().full_form();
  EXPECT_FALSE(*absent);
  auto registered = (*scheduler)->register_task(exe, false);
  // Wine has no logon trigger (E_NOTIMPL): registration and read-back stop here.
  if (!registered && registered.error().os_code() == static_cast<int>(0x80004001u))
    GTEST_SKIP() << "logon trigger not implemented: " << registered.error().full_form();
  ASSERT_TRUE(registered) << registered.error().full_form();
  auto task = (*scheduler)->find_task();
  ASSERT_TRUE(task) << task.error().full_form();
  ASSERT_TRUE(*task);
  auto path = (*task)->action_path();
  ASSERT_TRUE(path) << path.error().full_form();
  EXPECT_EQ(*path, exe);
  // Disabling is read back through the same task object, after the path has been compared.
  ASSERT_TRUE((*task)->set_enabled(false));
  auto enabled = (*task)->enabled();
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(*enabled);
}

}  // namespace
}  // namespace tarvo::platform
