#include "platform/program_pages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>

namespace tarvo::platform::test {
namespace {

// Read-only data of the executable's own image, as the embedded fonts are.
constexpr std::array<std::uint32_t, 64 * 1024> kImageData = [] {
  std::array<std::uint32_t, 64 * 1024> a{};
  for (std::uint32_t i = 0; i < a.size(); ++i) a[i] = i * 2654435761u;
  return a;
}();

// Reads through a volatile pointer, so the check reads the image and is not folded away.
bool intact(const void* data) {
  const auto* words = static_cast<const volatile std::uint32_t*>(data);
  for (std::uint32_t i = 0; i < kImageData.size(); ++i) {
    if (words[i] != i * 2654435761u) return false;
  }
  return true;
}

// Written at run time, in a writable section that must keep what was written.
std::uint32_t written_word = 0;

TEST(ReleaseProgramDataPages, LeavesImageDataIntactAndWrittenDataAlone) {
  written_word = 0xC0FFEE;
  const void* data = kImageData.data();
  ASSERT_TRUE(intact(data));
  const Status released = release_program_data_pages();
  ASSERT_TRUE(released.ok()) << released.error().full_form();
  EXPECT_TRUE(intact(data));
  EXPECT_EQ(written_word, 0xC0FFEEu);
}

}  // namespace
}  // namespace tarvo::platform::test
