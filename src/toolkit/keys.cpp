// Platform key codes and the virtual-key codes that EVT_KEYDOWN, EVT_KEYUP and
// the accelerator table speak.  Kept as one table so both directions agree.
#include <Qt>

#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

// One row of the two-way table; both lookups scan it from the top and stop at the first row whose
// key matches.
struct KeyPair {
  int qtKey;
  int32_t virtualKey;
};

// Some Qt keys share a virtual key (Tab and Backtab, Return and Enter, Equal and Plus). The
// reverse lookup returns the row listed first, so VK_TAB gives back Qt::Key_Tab and VK_RETURN
// gives back Qt::Key_Return.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},        {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},       {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},       {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, VK_INSERT},    {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Help, 0x2F},
    {Qt::Key_NumLock, 0x90},        {Qt::Key_ScrollLock, 0x91},    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Equal, 0xBB},          {Qt::Key_Plus, 0xBB},          {Qt::Key_Comma, 0xBC},
    {Qt::Key_Minus, 0xBD},          {Qt::Key_Period, 0xBE},        {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},      {Qt::Key_BracketLeft, 0xDB},   {Qt::Key_Backslash, 0xDC},
    {Qt::Key_BracketRight, 0xDD},   {Qt::Key_Apostrophe, 0xDE},
};

}  // namespace

// Checks the two ranges, then the F-key run, then the table, and returns 0 for any key none of
// them knows.
int32_t VirtualKeyOfQtKey(int qtKey) {
  // Letters and digits are their own codes; F1..F24 run on from VK_F1.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return qtKey;
  // Example: Qt::Key_F5 is four past Qt::Key_F1, so it becomes VK_F1 + 4.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  for (const KeyPair& pair : kKeys)
    if (pair.qtKey == qtKey) return pair.virtualKey;
  return 0;
}

// Mirror of VirtualKeyOfQtKey. Only uppercase 'A'..'Z' and '0'..'9' pass through unchanged, and 0
// means the virtual key has no Qt key.
int QtKeyOfVirtualKey(int32_t virtualKey) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
    return virtualKey;
  // The bound is exclusive, so VK_F1 + 23 is the last code accepted, and it maps to Qt::Key_F24.
  if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24) return Qt::Key_F1 + (virtualKey - VK_F1);
  for (const KeyPair& pair : kKeys)
    if (pair.virtualKey == virtualKey) return pair.qtKey;
  return 0;
}

}  // namespace quillet
