// The Analyze menu on an image window — Define Object Profile, Find Objects,
// Delete Objects.
//
// Invariants:
// - None of these marks the image modified; each repaints the window.
// - Define Object Profile leaves the object list as it was unless the user
//   accepts the fitted object; the typical object profile width lasts the run.
#pragma once

#include "toolkit/toolkit.h"

namespace quillet {

void DefineObjectProfile(Window* window);
void FindObjectsCommand(Window* window);
void DeleteObjectsCommand(Window* window);

// The width of the last accepted profile, 0 until one is accepted.
double GetTypicalObjectWidth();

}  // namespace quillet
