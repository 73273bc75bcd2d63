// Which object names an image window can show without hiding the picture.
//
// A star field after Find Objects holds hundreds of objects; drawing every name
// buries the stars under text.  Names are placed the way sky charts place
// labels: in drawing order, a name is shown only when it lies within the
// picture and its box touches no name already shown and no other object's
// marker.  Zooming in spreads the markers apart and the names come back;
// zooming out keeps only names that have room.
//
// Boxes are in window pixels (right and bottom outside) and may lie anywhere,
// on screen or not: the decision for a name depends only on where the objects
// lie relative to each other and to the picture, so scrolling never changes
// which names show.
// Plain geometry, no drawing.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"  // Rect only: a plain record shared by every layer

namespace quillet {

// markers[i] and names[i] are object i's marker and name boxes, in drawing
// order, and `picture` the box of the whole picture; shown[i] becomes 1 when
// name i is to be drawn, else 0.  An empty box touches nothing, and an empty
// name is never shown.  Returns 1, or 0 (shown untouched) when memory runs short.
int PlaceObjectNames(const Rect* markers, const Rect* names, int32_t count, const Rect* picture, uint8_t* shown);

}  // namespace quillet
