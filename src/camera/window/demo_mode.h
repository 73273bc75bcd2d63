// The demonstration run (`quillet --demo DIR`): the program starts as usual,
// connects the demonstration camera through the Camera Control window, takes a
// 1 s single exposure and a combined multiple exposure of three, then connects
// the simulated Cookbook 245 on LPT1 and takes one 1 s exposure in its full-width
// mode (failing if the camera simulator saw its protocol broken), then a vendor
// ST-7 camera (on the simulated driver library the build makes, unless
// QUILLET_SBIG_LIBRARY names another) and takes a 1 s exposure with it; it saves
// each as a FITS file and a PNG picture of the main window in DIR, prints one line
// per step and quits.  It shows a newcomer the program's main job on a machine without a
// camera or a display.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

// Chooses Qt's offscreen platform when there is no display to show windows on.
// Call before the toolkit starts.
void PrepareDemonstrationPlatform();

// Runs the program's main loop with `applicationCallback`, carrying out the
// demonstration from the first idle turn.  0 when every step succeeded, else 1.
int RunDemonstration(const char* folder, EventCallback applicationCallback);

}  // namespace quillet
