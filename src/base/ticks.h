// The millisecond tick count that all of the program's timing compares, and the
// short blocking wait used for camera line pacing and hardware delays.
//
// There are no timers: exposures, status refreshes and downloads compare tick
// counts on idle events.  The count is monotonic and wraps at 2^32 like the
// platform tick counter the program was designed for, so compare differences
// (unsigned subtraction), never absolute values.
#pragma once

#include <cstdint>

namespace quillet {

// Milliseconds since an arbitrary start, from a monotonic clock, wrapping at 2^32.
uint32_t GetTickCount();

// Blocks, without handling any user-interface input, until at least `milliseconds`
// have passed on the tick count; gives the milliseconds that actually passed.
uint32_t WaitTicks(uint32_t milliseconds);

// The calendar time in milliseconds since 1970-01-01 00:00 UTC, for stamping
// exposures; unlike the tick count it can jump when the system clock is set.
int64_t GetUtcMilliseconds();

}  // namespace quillet
