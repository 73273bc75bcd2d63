// Numbers typed into prompts and dialog fields: read as a decimal number the way
// the standard formatted scan reads "%lf" (leading blanks, an optional sign,
// digits, point and exponent; what follows the number is ignored).
#pragma once

namespace quillet {

// True and *value set when the text begins with a number; false (and *value
// untouched) when it holds none.
bool ReadTypedNumber(const char* text, double* value);
// The number the text begins with, or `otherwise` when it holds none.
double TypedNumberOr(const char* text, double otherwise);
// Tells the user that `text` holds no number and that nothing was changed.
void RefuseTypedText(const char* text);

}  // namespace quillet
