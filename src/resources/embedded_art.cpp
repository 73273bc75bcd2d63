// Lookup of the embedded pictures by resource number.  The table is generated at
// build time and is in no particular order; it is small enough to scan.
#include "resources/embedded_art.h"

#include "resources/embedded_art_table.h"

namespace quillet {

const EmbeddedFile* FindEmbeddedBitmap(int id) {
  for (std::size_t i = 0; i < kEmbeddedArtCount; ++i) {
    const EmbeddedArtRow& row = kEmbeddedArt[i];
    if (row.type == EMBEDDED_BITMAP && row.id == id) return &row.file;
  }
  return nullptr;
}

const EmbeddedFile* FindEmbeddedIcon(int kind, int pixels) {
  const EmbeddedArtRow* fitting = nullptr;  // smallest at least `pixels` wide
  const EmbeddedArtRow* largest = nullptr;
  for (std::size_t i = 0; i < kEmbeddedArtCount; ++i) {
    const EmbeddedArtRow& row = kEmbeddedArt[i];
    if (row.type != EMBEDDED_ICON || row.id != kind) continue;
    if (!largest || row.pixels > largest->pixels) largest = &row;
    if (row.pixels >= pixels && (!fitting || row.pixels < fitting->pixels)) fitting = &row;
  }
  const EmbeddedArtRow* chosen = fitting ? fitting : largest;
  return chosen ? &chosen->file : nullptr;
}

}  // namespace quillet
