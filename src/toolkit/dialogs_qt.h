// The Qt side of dialogs, shared by the toolkit's dialog, alert and
// test-harness sources.
#pragma once

#include <QFont>

namespace quillet {

// Dialog units of a font: a quarter of its average character width
// horizontally, an eighth of its line height vertically.
struct DialogUnits {
  int baseX;
  int baseY;
  int toPixelsX(int units) const { return (units * baseX + 2) / 4; }
  int toPixelsY(int units) const { return (units * baseY + 4) / 8; }
};
DialogUnits DialogUnitsOf(const QFont& font);

}  // namespace quillet
