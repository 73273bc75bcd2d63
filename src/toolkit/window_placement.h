// Where the document area lies on the screen, for windows that are placed
// beside the documents rather than among them (the Camera Control window).
#pragma once

#include "toolkit/toolkit.h"

namespace quillet {

// The document area's client rectangle in screen coordinates, or the screen's
// work area without a document area.
Rect* GetDocumentAreaScreenRect(Rect* rect);

}  // namespace quillet
