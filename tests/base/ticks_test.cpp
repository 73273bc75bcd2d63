// The blocking wait never returns early.
#include "base/ticks.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Ticks, WaitLastsAtLeastTheAskedMilliseconds) {
  for (uint32_t asked : {0u, 1u, 6u, 20u}) {
    uint32_t before = GetTickCount();
    uint32_t reported = WaitTicks(asked);
    EXPECT_GE(reported, asked);
    EXPECT_GE(GetTickCount() - before, asked);
  }
}

}  // namespace
}  // namespace quillet
