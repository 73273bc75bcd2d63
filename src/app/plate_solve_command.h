// Analyze > Plate Solve: finds where on the sky the current image lies with
// astrometry.net's engine and writes the solution into its header.
//
// Invariants:
// - The dialog stays modal while the engine runs: its progress bar moves with
//   the time spent against the limit, pending events are handled so that the
//   window repaints and Cancel is heard, and the image can't change under the
//   run.
// - Only a solution changes the image: its header gets the new cards (an open
//   header window's edits are kept and the window shows the new cards), the
//   window is marked modified and repainted, so that the R.A. & Dec. readout
//   uses the solution at once.  Anything else leaves the image as it was.
#pragma once

#include "toolkit/toolkit.h"

namespace quillet {

void PlateSolveCommand(Window* imageWindow);

// The time limit and index folder the dialog remembers for the run, back to
// their defaults.
void ResetPlateSolveDialogValues();

}  // namespace quillet
