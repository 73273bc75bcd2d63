// The drawing of an image's objects over its picture in the image window.
//
// Each object is a white circle of radius 3σ around its centre, with a white
// cross through the centre when Object Centroids is on and its name below and
// right of the circle when Object Names is on.  Every white line and letter has
// a one-pixel black edge (a small marker a black disc behind it), so an
// object stays visible on a saturated star as on the dark sky.  Names that would touch a name already drawn or another
// object's circle, or reach past the picture, are left out (label_placement.h);
// zooming in brings them back.
// Objects wholly outside the image area are not drawn at all, which also keeps
// far-away objects at high magnification from wrapping the port's 16-bit
// coordinates onto the screen.
#pragma once

#include "toolkit/toolkit.h"

namespace quillet {

// Draws every object of the window's image (painting, port open, clipped to
// the image area, font chosen).  When memory runs short the objects are left
// out of this painting.
void DrawImageObjects(Window* window);

}  // namespace quillet
