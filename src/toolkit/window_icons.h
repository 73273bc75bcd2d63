// The icon of a window kind, built from the program's embedded artwork at every
// size it carries, so that title bars, the task bar and the window list each pick
// the size that suits them.
#pragma once

#include <QIcon>

#include "toolkit/toolkit.h"

namespace quillet {

// An empty icon for a kind the artwork has no icon for.
QIcon WindowKindIcon(WindowKind kind);

}  // namespace quillet
