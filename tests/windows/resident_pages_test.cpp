#include "platform/resident_pages.h"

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

TEST(ReleaseResidentPages, LeavesImageDataReadableAndIntact) {
  const void* data = kImageData.data();
  ASSERT_TRUE(intact(data));
  const Status released = release_resident_pages(data, sizeof kImageData);
  ASSERT_TRUE(released.ok()) << released.error().full_form();
  EXPECT_TRUE(intact(data));
  EXPECT_TRUE(release_resident_pages(data, 0).ok());
}

}  // namespace
}  // namespace tarvo::platform::test
