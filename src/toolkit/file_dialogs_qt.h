// The translation of the program's filter texts into Qt's name filters,
// shared with the tests.
#pragma once

#include <QStringList>

namespace quillet {

// One Qt name filter ("Description (*.a *.b)") per filter of the text, in order.
QStringList QtNameFilters(const char* filters);

}  // namespace quillet
