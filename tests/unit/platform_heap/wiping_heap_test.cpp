/*
 * Checks that the wiping allocator keeps the C library's contract for malloc, realloc, calloc,
 * strdup and free. Blocks come from its functions and go back through wiping_free.
 */
#include "platform/wiping_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvo::platform {
namespace {

TEST(WipingHeap, ReallocMovesTheBytesThatFit) {
  const std::string text = "DDDDD=%2C0%2C20230001&upass=Sec%26ret+pw9";
  // Shrinks, keeps and grows a block of 41 bytes. The smaller of both sizes must survive: 8 of
  // them at size 8, all 41 at 4096.
  for (const std::size_t size : {std::size_t{8}, text.size(), std::size_t{4096}}) {
    auto* block = static_cast<char*>(wiping_malloc(text.size()));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, text.data(), text.size());
    auto* moved = static_cast<char*>(wiping_realloc(block, size));
    ASSERT_NE(moved, nullptr);
    EXPECT_GE(heap_block_size(moved), size);
    const std::size_t kept = std::min(size, text.size());
    EXPECT_EQ(std::string(moved, kept), text.substr(0, kept)) << size;
    wiping_free(moved);
  }
}

TEST(WipingHeap, ReallocOfNothingAllocatesAndToZeroFrees) {
  void* block = wiping_realloc(nullptr, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(heap_block_size(block), 16u);
  // The block is already freed by this call, so it must not be passed to wiping_free again.
  EXPECT_EQ(wiping_realloc(block, 0), nullptr);
  wiping_free(nullptr);
}

TEST(WipingHeap, CallocZeroesAndStrdupCopies) {
  auto* zeroes = static_cast<unsigned char*>(wiping_calloc(8, 4));
  ASSERT_NE(zeroes, nullptr);
  // Eight elements of four bytes make 32 bytes to check.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(zeroes[i], 0) << i;
  wiping_free(zeroes);
  char* copy = wiping_strdup("upass=x");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "upass=x");
  wiping_free(copy);
}

}  // namespace
}  // namespace tarvo::platform
