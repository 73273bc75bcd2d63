// The allocation countdown makes exactly the chosen allocation fail.
#include "base/memory.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Memory, CountdownFailsTheChosenAllocationAndAfter) {
  long live = CountLiveAllocations();
  SetAllocationFailureCountdown(2);
  void* first = AllocateMemory(8);
  void* second = AllocateMemory(8);
  void* third = AllocateMemory(8);
  SetAllocationFailureCountdown(-1);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(first)[7], 0);
  FreeMemory(first);
  FreeMemory(second);
  EXPECT_EQ(CountLiveAllocations(), live);
}

TEST(Memory, ArrayOverflowIsRefused) {
  EXPECT_EQ(AllocateArray(static_cast<std::size_t>(-1) / 2, 4), nullptr);
}

}  // namespace
}  // namespace quillet
