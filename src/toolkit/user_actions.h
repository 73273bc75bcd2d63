// A user's actions in a dialog (or on a document window's controls), each
// delivering the events the real action delivers, synchronously: the dialog's
// callback has seen them when the call returns.  Test scripts and the
// demonstration run use them to act as a user would.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

void ClickItem(Window* dialog, int16_t item);
void TypeItemText(Window* dialog, int16_t item, const char* text);
void ChooseComboItem(Window* dialog, int16_t item, int16_t position);
// Clicks an entry of a multiple-selection list: it toggles.
void ClickListItem(Window* dialog, int16_t item, int16_t position);
void ChooseTab(Window* dialog, int16_t item, int16_t position);
// Drags a slider or scroll bar's thumb to `value` and lets it go
// (SCROLL_THUMBTRACK, then SCROLL_THUMBDONE).
void DragSlider(Window* dialog, int16_t item, int16_t value);
// A key pressed in the dialog where the focus is: VK_RETURN, VK_ESCAPE, VK_TAB.
void PressDialogKey(Window* dialog, int32_t virtualKey, bool shift = false);

}  // namespace quillet
