// The fonts the program asks for by face, height and style, made as Qt fonts
// for controls and for the drawing port alike.
#pragma once

#include <QFont>
#include <cstdint>

namespace quillet {

// A font of `face` (cut to 31 characters) with the style bits FONT_BOLD,
// FONT_ITALIC, FONT_UNDERLINE and FONT_STRIKEOUT of dialogs.h.  A positive
// height is the height of a text line (ascent and descent together), a
// negative one the height of the characters themselves (the em), both in
// pixels; 0 keeps the default size.  A positive height thus gives a font whose
// lines fit in that many pixels, as the program's layouts assume.
QFont DescribedFont(const char* face, int16_t height, int16_t style);

}  // namespace quillet
