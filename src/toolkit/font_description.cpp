// Fonts from the program's descriptions; see font_description.h.
#include "toolkit/font_description.h"

#include <QFontMetrics>

#include "toolkit/dialogs.h"

namespace quillet {

QFont DescribedFont(const char* face, int16_t height, int16_t style) {
  QFont font(QString::fromUtf8(face != nullptr ? face : "").left(31));
  font.setBold((style & FONT_BOLD) != 0);
  font.setItalic((style & FONT_ITALIC) != 0);
  font.setUnderline((style & FONT_UNDERLINE) != 0);
  font.setStrikeOut((style & FONT_STRIKEOUT) != 0);
  if (height < 0) font.setPixelSize(-height);
  if (height <= 0) return font;
  // Qt sizes fonts by the em; a line adds the space above and below it.  The
  // largest em whose line still fits:
  int em = height;
  font.setPixelSize(em);
  while (em > 1 && QFontMetrics(font).height() > height) font.setPixelSize(--em);
  return font;
}

}  // namespace quillet
