// One non-waiting turn of the platform's event handling; see pending_events.h.
#include "toolkit/pending_events.h"

#include "toolkit/toolkit_internal.h"

namespace quillet {

bool DispatchPendingEvents() { return PumpEvents(false); }

}  // namespace quillet
