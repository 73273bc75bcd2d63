// Menus built from the resource tables, addressed by number and 1-based
// position, and the frame's accelerator table.
//
// Invariant: every command item carries its identifier (menu number * 100 +
// position) in a property, and insertion and deletion renumber the items after
// the change so that it stays so.  Separators and submenu items carry none.
// Texts are kept as stored: Qt shows the '&' mnemonic and, after a tab, the
// shortcut at the right edge of the menu.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "resources/menu_resources.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

constexpr const char* kCommandProperty = "quilletCommand";
constexpr const char* kMenuNumberProperty = "quilletMenu";

constexpr const char* kCheckedProperty = "quilletChecked";

QAction* NewCommandItem(QMenu* menu, const QString& text, int32_t identifier) {
  auto* action = new QAction(text, menu);
  action->setProperty(kCommandProperty, identifier);
  QObject::connect(action, &QAction::triggered, action, [action] {
    // Qt flips a checkable item's mark when it is chosen; the mark is the
    // program's to set, so it goes back to what the program last said.
    if (action->isCheckable()) action->setChecked(action->property(kCheckedProperty).toBool());
    const int32_t command = action->property(kCommandProperty).toInt();
    if (int32_t* choice = Toolkit().popupChoice)
      *choice = command;
    else
      SendFrameCommand(command);
  });
  return action;
}

QMenu* BuildMenu(int16_t number, QWidget* parent) {
  const MenuResource* resource = FindMenuResource(number);
  if (!resource) return nullptr;
  auto* menu = new QMenu(QString::fromUtf8(resource->title), parent);
  menu->setProperty(kMenuNumberProperty, number);
  for (int16_t i = 0; i < resource->itemCount; ++i) {
    const MenuItemResource& item = resource->items[i];
    QAction* action;
    if (item.flags & MENU_SEPARATOR) {
      action = menu->addSeparator();
    } else if (item.submenu) {
      QMenu* submenu = BuildMenu(item.submenu, menu);
      if (!submenu) continue;
      submenu->setTitle(QString::fromUtf8(item.text));
      action = menu->addMenu(submenu);
    } else {
      action = NewCommandItem(menu, QString::fromUtf8(item.text), number * 100 + i + 1);
      menu->addAction(action);
    }
    if (item.flags & MENU_GRAYED) action->setEnabled(false);
  }
  return menu;
}

QAction* ItemAt(Menu* menu, int16_t position) {
  QMenu* qmenu = QtMenuOf(menu);
  if (!qmenu || position < 1) return nullptr;
  const QList<QAction*> actions = qmenu->actions();
  return position <= actions.size() ? actions[position - 1] : nullptr;
}

// Raises (or lowers) the identifiers of the command items from `first` on.
void Renumber(QMenu* menu, int first, int delta) {
  const QList<QAction*> actions = menu->actions();
  for (qsizetype i = first; i < actions.size(); ++i) {
    QVariant identifier = actions[i]->property(kCommandProperty);
    if (identifier.isValid()) actions[i]->setProperty(kCommandProperty, identifier.toInt() + delta);
  }
}

QAction* MenuBarItem(int16_t position) {
  QMainWindow* frame = Toolkit().frame;
  if (!frame || position < 1) return nullptr;
  // Qt shows a maximized document's window buttons beside the bar, never as a
  // menu of it, so positions do not move while a document is maximized.
  const QList<QAction*> actions = frame->menuBar()->actions();
  return position <= actions.size() ? actions[position - 1] : nullptr;
}

// The item of `identifier` in `menu` or its submenus; *usable tells whether it
// and every menu on the way to it are enabled.
QAction* FindCommandItem(QMenu* menu, int32_t identifier, bool* usable) {
  for (QAction* action : menu->actions()) {
    if (QMenu* submenu = action->menu()) {
      if (QAction* found = FindCommandItem(submenu, identifier, usable)) {
        *usable = *usable && action->isEnabled();
        return found;
      }
    } else if (action->property(kCommandProperty).toInt() == identifier) {
      *usable = action->isEnabled();
      return action;
    }
  }
  return nullptr;
}

}  // namespace

bool IsMenuCommandEnabled(int32_t identifier) {
  QMainWindow* frame = Toolkit().frame;
  if (!frame) return true;
  for (QAction* menuAction : frame->menuBar()->actions()) {
    bool usable = true;
    if (QMenu* menu = menuAction->menu())
      if (FindCommandItem(menu, identifier, &usable)) return usable && menuAction->isEnabled();
  }
  return true;
}

bool OpenMenuBarMenuOfMnemonic(QChar letter) {
  QMainWindow* frame = Toolkit().frame;
  if (!frame) return false;
  for (QAction* menuAction : frame->menuBar()->actions()) {
    const QString title = menuAction->text();
    const qsizetype ampersand = title.indexOf(QLatin1Char('&'));
    if (ampersand < 0 || ampersand + 1 >= title.size() || !menuAction->isEnabled()) continue;
    if (title.at(ampersand + 1).toUpper() != letter.toUpper()) continue;
    frame->menuBar()->setActiveAction(menuAction);
    return true;
  }
  return false;
}

QMenu* QtMenuOf(Menu* menu) { return reinterpret_cast<QMenu*>(menu); }
Menu* MenuHandleOf(QMenu* menu) { return reinterpret_cast<Menu*>(menu); }

int LoadFrameMenuAndAccelerators(QMainWindow* frame, int16_t number) {
  ToolkitState& s = Toolkit();
  s.accelerators = FindAcceleratorTable(number, &s.acceleratorCount);
  const MenuBarResource* bar = FindMenuBarResource(number);
  if (!bar) return 0;
  for (int16_t i = 0; i < bar->menuCount; ++i)
    if (QMenu* menu = BuildMenu(bar->menus[i], frame->menuBar())) frame->menuBar()->addMenu(menu);
  return 1;
}

Menu* GetMenuBarMenu(int16_t position) {
  QAction* item = MenuBarItem(position);
  return item ? MenuHandleOf(item->menu()) : nullptr;
}

Menu* GetSubmenuAt(Menu* menu, int16_t position) {
  QAction* item = ItemAt(menu, position);
  return item ? MenuHandleOf(item->menu()) : nullptr;
}

void EnableMenuBarMenu(int16_t position, int on) {
  if (QAction* item = MenuBarItem(position)) item->setEnabled(on != 0);
}

void EnableMenuItemAt(Menu* menu, int16_t position, int on) {
  if (QAction* item = ItemAt(menu, position)) item->setEnabled(on != 0);
}

void CheckMenuItemAt(Menu* menu, int16_t position, int on) {
  QAction* item = ItemAt(menu, position);
  if (!item) return;
  item->setCheckable(true);
  item->setProperty(kCheckedProperty, on != 0);
  item->setChecked(on != 0);
}

void CheckOneMenuItem(Menu* menu, int16_t first, int16_t last, int16_t chosen) {
  for (int16_t position = first; position <= last && position >= first; ++position)
    CheckMenuItemAt(menu, position, position == chosen);
}

int16_t CountMenuItems(Menu* menu) {
  QMenu* qmenu = QtMenuOf(menu);
  return qmenu ? static_cast<int16_t>(qmenu->actions().size()) : 0;
}

char* GetMenuItemText(Menu* menu, int16_t position, char* buffer) {
  QAction* item = ItemAt(menu, position);
  CopyTextToBuffer(item ? item->text() : QString(), buffer, 256);
  return buffer;
}

void InsertMenuItemAt(Menu* menu, int16_t menuNumber, int16_t position, const char* text) {
  QMenu* qmenu = QtMenuOf(menu);
  if (!qmenu) return;
  const QString label = QString::fromUtf8(text ? text : "");
  const int count = static_cast<int>(qmenu->actions().size());
  if (position < 1 || position > count) {
    qmenu->addAction(NewCommandItem(qmenu, label, menuNumber * 100 + count + 1));
    return;
  }
  qmenu->insertAction(qmenu->actions()[position - 1], NewCommandItem(qmenu, label, menuNumber * 100 + position));
  Renumber(qmenu, position, +1);
}

void DeleteMenuItemAt(Menu* menu, int16_t position) {
  QAction* item = ItemAt(menu, position);
  if (!item) return;
  QMenu* qmenu = QtMenuOf(menu);
  qmenu->removeAction(item);
  if (item->parent() == qmenu) delete item;
  Renumber(qmenu, position - 1, -1);
}

int PopUpMenu(Menu* menu, int16_t x, int16_t y) {
  QMenu* qmenu = QtMenuOf(menu);
  if (!qmenu) return 0;
  // The choice is delivered after the menu has closed, as one command to the
  // application, like a command from the menu bar.
  ToolkitState& s = Toolkit();
  int32_t* outer = s.popupChoice;
  int32_t choice = 0;
  s.popupChoice = &choice;
  qmenu->exec(QPoint(x, y));
  s.popupChoice = outer;
  if (choice) SendFrameCommand(choice);
  return 1;
}

}  // namespace quillet
