// The allocation countdown makes exactly the chosen allocation fail.
#include "base/memory.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Memory, CountdownFailsTheChosenAllocationAndAfter) {
  long live = CountLiveAllocations();
  // With the countdown at 2, the first two allocations succeed and the third returns null; setting
  // -1 turns failure off again.
  SetAllocationFailureCountdown(2);
  void* first = AllocateMemory(8);
  void* second = AllocateArrayForOverwrite(2, 4);  // counted and failed alike
  void* third = AllocateArrayForOverwrite(2, 4);
  SetAllocationFailureCountdown(-1);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  // The test expects memory from AllocateMemory to be zeroed, and checks the last of its 8 bytes.
  EXPECT_EQ(static_cast<unsigned char*>(first)[7], 0);
  FreeMemory(first);
  FreeMemory(second);
  // Only the two successful blocks were counted as live, so freeing them brings the count back to
  // where it started.
  EXPECT_EQ(CountLiveAllocations(), live);
}

TEST(Memory, CopyStringCopiesWholeOrGivesNothing) {
  const long live = CountLiveAllocations();
  char* copy = CopyString("M31 \xc3\xa9t\xc3\xa9");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "M31 \xc3\xa9t\xc3\xa9");
  char* empty = CopyString("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  // A countdown of 0 fails the very next allocation, so CopyString returns null rather than a
  // partial copy.
  SetAllocationFailureCountdown(0);
  char* failed = CopyString("M42");
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(failed, nullptr);
  FreeMemory(copy);
  FreeMemory(empty);
  EXPECT_EQ(CountLiveAllocations(), live);
}

TEST(Memory, ArrayOverflowIsRefused) {
  // Half the largest size_t times 4 overflows, so both the zeroing and the overwrite forms must
  // return null instead of a wrapped, too-small block.
  EXPECT_EQ(AllocateArray(static_cast<std::size_t>(-1) / 2, 4), nullptr);
  EXPECT_EQ(AllocateArrayForOverwrite(static_cast<std::size_t>(-1) / 2, 4), nullptr);
}

}  // namespace
}  // namespace quillet
