// The menu bar and the accelerator table as plain data (no user-interface code).
//
// Menus are named by number: the bar's menus 257..263, submenus from 128.  Items
// are listed in order, so an item's position (from 1, separators counted) and its
// command identifier (menu number * 100 + position) follow from the table.  Texts
// are stored as shown: '&' marks the mnemonic and a tab separates the shortcut
// shown at the right.
#pragma once

#include <cstdint>

namespace quillet {

constexpr uint16_t MENU_SEPARATOR = 1;  // a separator line; text is nullptr
constexpr uint16_t MENU_GRAYED = 2;     // starts disabled

struct MenuItemResource {
  const char* text;
  int16_t submenu;  // number of the submenu this item opens, or 0
  uint16_t flags;
};

struct MenuResource {
  int16_t number;
  const char* title;  // the text shown in the menu bar or on the parent item
  const MenuItemResource* items;
  int16_t itemCount;
};

struct MenuBarResource {
  int16_t number;        // the window kind that names it
  const int16_t* menus;  // numbers of the bar's menus, left to right
  int16_t menuCount;
};

// Accelerator flags, with the values of the program's resource format.
constexpr uint8_t ACCEL_VIRTKEY = 1;  // key is a virtual-key code, else a character
constexpr uint8_t ACCEL_SHIFT = 4;
constexpr uint8_t ACCEL_CONTROL = 8;
constexpr uint8_t ACCEL_ALT = 16;

struct AcceleratorResource {
  uint16_t key;      // a character (Ctrl+letter gives the control character) or a virtual key
  uint8_t flags;
  int32_t command;   // the identifier of the menu item it stands for
};

// nullptr when there is no such resource.
const MenuResource* FindMenuResource(int16_t number);
const MenuBarResource* FindMenuBarResource(int16_t number);
// The entries of accelerator table `number`, their count in *count; nullptr
// (and 0) when there is no such table.
const AcceleratorResource* FindAcceleratorTable(int16_t number, int16_t* count);

}  // namespace quillet
