// A user's actions in dialogs (see user_actions.h), acted on the dialog's
// widgets so that Qt delivers the same signals a real click or key would.
#include "toolkit/user_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>

#include "toolkit/controls_qt.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

namespace {

// Finds the control of `item` inside the dialog's own widget.
QWidget* Item(Window* dialog, int16_t item) { return FindItemWidget(PlatformWidget(dialog), item); }

}  // namespace

// Only an enabled button is clicked; a missing, disabled or non-button control leaves the dialog
// unchanged, as a real click would.
void ClickItem(Window* dialog, int16_t item) {
  auto* button = qobject_cast<QAbstractButton*>(Item(dialog, item));
  if (button == nullptr || !button->isEnabled()) return;
  // Without this, AcceptButtonClick could pair a quick second scripted click on the same button
  // with this one and drop its ITEM_CLICKED.
  Toolkit().lastClickedButton = nullptr;  // scripted clicks are deliberate, never double clicks
  button->click();
}

// Replaces the whole text of a single-line or multi-line edit; a nullptr text empties it, and
// other control classes are left alone.
void TypeItemText(Window* dialog, int16_t item, const char* text) {
  QWidget* control = Item(dialog, item);
  QString typed = QString::fromUtf8(text != nullptr ? text : "");
  if (control == nullptr || !control->isEnabled()) return;
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(typed);
  else if (auto* lines = qobject_cast<QPlainTextEdit*>(control))
    lines->setPlainText(typed);
}

// Positions are 1-based (position 3 selects index 2), and out-of-range ones are ignored. activated
// is emitted explicitly because setCurrentIndex alone never emits it, while a user's choice does.
void ChooseComboItem(Window* dialog, int16_t item, int16_t position) {
  auto* combo = qobject_cast<QComboBox*>(Item(dialog, item));
  if (combo == nullptr || !combo->isEnabled() || position < 1 || position > combo->count()) return;
  combo->setCurrentIndex(position - 1);
  emit combo->activated(position - 1);
}

// Toggles the entry's selection, so the same call twice leaves it as it was.
void ClickListItem(Window* dialog, int16_t item, int16_t position) {
  auto* list = qobject_cast<QListWidget*>(Item(dialog, item));
  if (list == nullptr || !list->isEnabled() || position < 1 || position > list->count()) return;
  QListWidgetItem* entry = list->item(position - 1);
  entry->setSelected(!entry->isSelected());
}

// Acts only on a tab control; the 1-based position becomes the page index.
void ChooseTab(Window* dialog, int16_t item, int16_t position) {
  QWidget* control = Item(dialog, item);
  if (ControlClassOf(control) != CLASS_TAB) return;
  static_cast<TabControl*>(control)->tabs()->setCurrentIndex(position - 1);
}

// Holding the slider down around the move makes the change look like a drag in progress rather
// than a programmatic set, and release ends it.
void DragSlider(Window* dialog, int16_t item, int16_t value) {
  auto* slider = qobject_cast<QAbstractSlider*>(Item(dialog, item));
  if (slider == nullptr || !slider->isEnabled()) return;
  slider->setSliderDown(true);
  slider->setSliderPosition(value);
  slider->triggerAction(QAbstractSlider::SliderMove);
  slider->setSliderDown(false);
}

// The key goes synchronously to the focused control when it lies inside the dialog, otherwise to
// the dialog itself. Shift+Tab must arrive as Qt's Backtab key, as Qt itself reports it.
void PressDialogKey(Window* dialog, int32_t virtualKey, bool shift) {
  QWidget* widget = PlatformWidget(dialog);
  if (widget == nullptr) return;
  QWidget* focus = QApplication::focusWidget();
  QWidget* target = focus != nullptr && widget->isAncestorOf(focus) ? focus : widget;
  int key = QtKeyOfVirtualKey(virtualKey);
  if (virtualKey == VK_TAB && shift) key = Qt::Key_Backtab;
  QKeyEvent press(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

}  // namespace quillet
