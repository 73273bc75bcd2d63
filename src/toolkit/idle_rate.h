// How often the main loop wakes on its own when nothing happens.
//
// While a camera exposes, downloads or works through a list, the program needs
// an idle event every few milliseconds; the rest of the time nothing is due
// sooner than a temperature refresh, and a loop that still woke 200 times a
// second would drain an observer's laptop battery at night.  The application
// sets the pace after every idle event; input, repaints and timers wake the
// loop at once whatever the pace.
#pragma once

#include <cstdint>

namespace quillet {

// The pace for work that polls (exposures): an idle event every few ms.
constexpr int32_t kBusyIdleMilliseconds = 5;
// The pace when nothing polls: 8 wake-ups a second, under the 10 an idle
// program on a battery may afford even with a repaint or a timer between.
constexpr int32_t kQuietIdleMilliseconds = 125;

// The longest the main loop sleeps between two idle events when no input or
// timer wakes it (kBusyIdleMilliseconds until set).
void SetIdleInterval(int32_t milliseconds);
int32_t GetIdleInterval();
// How many times the main loop has woken since the program started (each
// wake-up is followed by one EVT_IDLE unless a modal dialog runs).
uint64_t CountMainLoopWakeUps();

}  // namespace quillet
