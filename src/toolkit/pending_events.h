// Handling what the platform has pending without entering the main loop, for
// code that runs a loop of its own (the start-up splash, long camera downloads).
#pragma once

namespace quillet {

// Handles every pending platform event without waiting (painting, input,
// timers), delivering toolkit events as the main loop would, but no EVT_IDLE.
// True when anything was handled.
bool DispatchPendingEvents();

}  // namespace quillet
