// Why a camera connection failed, in words a user can act on: a camera on the
// wrong kind of port, a parallel port this computer lacks or the user may not
// open, or an INDI server that does not answer or lacks the device named.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

// The cause found for a failed OpenCamera with these Setup choices, or "" when
// none is known (the driver's own alert has then said what it knows).
std::string DescribeConnectionFailure(int16_t cameraRow, int16_t filterRow, int16_t portNumber);

}  // namespace quillet
