// The table of embedded pictures that the build generates from src/resources/art
// (see embed_art.cmake).  Private to the resources module: the rest of the program
// looks pictures up through embedded_art.h.
#pragma once

#include <cstddef>

#include "resources/embedded_art.h"

namespace quillet {

enum EmbeddedArtType : int { EMBEDDED_BITMAP = 1, EMBEDDED_ICON = 2 };

struct EmbeddedArtRow {
  int type;    // EmbeddedArtType
  int id;      // bitmap number, or the window kind an icon belongs to
  int pixels;  // an icon's width and height; 0 for bitmaps
  EmbeddedFile file;
};

extern const EmbeddedArtRow kEmbeddedArt[];
extern const std::size_t kEmbeddedArtCount;

}  // namespace quillet
