/*
 * Checks how AppError prints: short_form gives just the outermost context, full_form joins the
 * whole chain with colons, and an OS code survives wrapping.
 */
#include "core/app_error.h"

#include "platform/os_error.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(AppError, FullFormJoinsTheChainOutermostFirst) {
  AppError e = AppError::source("connection refused", {"os said no"}).context("登录失败");
  EXPECT_EQ(e.short_form(), "登录失败");
  EXPECT_EQ(e.full_form(), "登录失败: connection refused: os said no");
}

TEST(AppError, PersistErrorChainUnderItsContext) {
  const int code = 2;
  // The suffix repeats the value of code, so the two must change together.
  std::string os_text = platform::os_error_message(code) + " (os error 2)";
  AppError e = with_context(persist_error(AppError::os(code)), "无法替换 config.bin");
  EXPECT_EQ(e.full_form(),
            "无法替换 config.bin: failed to persist temporary file: " + os_text + ": " + os_text);
  EXPECT_EQ(e.os_code(), code);
}

}  // namespace
}  // namespace tarvo
