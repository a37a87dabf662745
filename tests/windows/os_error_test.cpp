/*
 * Checks how system error codes become text and error kinds. The text is the system's message
 * followed by the code, and a table pins the kind that each listed code maps to, with unlisted
 * meanings such as a sharing violation falling to Other.
 */
#include "core/app_error.h"
#include "platform/os_error.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

namespace tarvo::platform::test {
namespace {

TEST(OsError, TextIsTheSystemSentenceAndTheCode) {
  const std::string text = os_error_text(ERROR_FILE_NOT_FOUND);
  const std::string suffix = " (os error 2)";
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  const std::string message = os_error_message(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  // The message must come without the line break and trailing space that system messages often end
  // with, or the suffix would not follow it neatly.
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(message.back(), ' ');
  EXPECT_EQ(text, message + suffix);
}

// 0x1234567 is 19088743 in decimal, so the number is still there when the system has no sentence.
TEST(OsError, UnknownCodeStillNamesItself) {
  EXPECT_NE(os_error_message(0x1234567).find("19088743"), std::string::npos);
}

TEST(OsError, LastErrorIsTheFailedCallsCode) {
  // The directory itself is missing, which gives the path error and not the file error.
  const HANDLE h = CreateFileW(L"C:\\tarvo-no-such-directory\\missing.bin", GENERIC_READ, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(h, INVALID_HANDLE_VALUE);
  // Read before other system calls can overwrite the thread's last error.
  const int code = last_os_error();
  EXPECT_EQ(code, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(AppError::os(code).io_kind(), IoKind::NotFound);
}

TEST(OsError, CodesMapToKinds) {
  const struct {
    int code;
    IoKind kind;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, IoKind::NotFound},
      {ERROR_PATH_NOT_FOUND, IoKind::NotFound},
      {ERROR_ACCESS_DENIED, IoKind::PermissionDenied},
      {ERROR_ALREADY_EXISTS, IoKind::AlreadyExists},
      {ERROR_FILE_EXISTS, IoKind::AlreadyExists},
      {ERROR_BROKEN_PIPE, IoKind::BrokenPipe},
      {ERROR_NO_DATA, IoKind::BrokenPipe},
      {ERROR_PIPE_BUSY, IoKind::WouldBlock},
      {WAIT_TIMEOUT, IoKind::TimedOut},
      {ERROR_SEM_TIMEOUT, IoKind::TimedOut},
      {WSAECONNREFUSED, IoKind::ConnectionRefused},
      {WSAECONNRESET, IoKind::ConnectionReset},
      {WSAETIMEDOUT, IoKind::TimedOut},
      {WSAEWOULDBLOCK, IoKind::WouldBlock},
      {ERROR_SHARING_VIOLATION, IoKind::Other},
      {ERROR_INVALID_PARAMETER, IoKind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(io_kind_of_os_error(c.code), c.kind) << "code " << c.code;
    EXPECT_EQ(AppError::os(c.code).os_code(), c.code);
  }
}

}  // namespace
}  // namespace tarvo::platform::test
