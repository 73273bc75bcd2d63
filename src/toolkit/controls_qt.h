// The Qt side of controls, shared by the dialog, control and test-harness
// sources of the toolkit.
//
// Every control is a Qt widget tagged with its item number (kItemProperty) and
// the platform class the program reasons with (kClassProperty); buttons also
// carry their button style (kButtonStyleProperty), whose lowest bit marks the
// default push button.  Check boxes and radio buttons never change their own
// state when clicked: the program checks them, as its dialogs expect.
#pragma once

#include <QPointer>
#include <QTabBar>
#include <QWidget>

#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

inline constexpr const char* kClassProperty = "quilletClass";
inline constexpr const char* kButtonStyleProperty = "quilletButtonStyle";
inline constexpr const char* kDialogProperty = "quilletDialog";

// Button styles (the platform's numbers).
constexpr int BUTTON_PUSH = 0;
constexpr int BUTTON_DEFAULT_PUSH = 1;
constexpr int BUTTON_CHECK_BOX = 2;
constexpr int BUTTON_RADIO = 4;

enum ControlClass {
  CLASS_OTHER,
  CLASS_BUTTON,
  CLASS_STATIC,
  CLASS_EDIT,
  CLASS_COMBOBOX,
  CLASS_TAB,
  CLASS_TRACKBAR,
  CLASS_PROGRESS,
  CLASS_SCROLLBAR,
  CLASS_LISTBOX,
};

inline QWidget* QtControlOf(Control* control) { return reinterpret_cast<QWidget*>(control); }
inline Control* ControlOf(QWidget* widget) { return reinterpret_cast<Control*>(widget); }

// The class of a control, compared without regard to case as the program does.
ControlClass ControlClassOf(QWidget* control);
int ButtonStyleOf(QWidget* control);

// A tab control: a row of tabs over a framed area where pages go.
class TabControl : public QWidget {
 public:
  explicit TabControl(QWidget* parent);
  QTabBar* tabs() { return tabs_; }
  QRect displayRect() const;  // in this widget's coordinates

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* tabs_;
};

// Makes the control of one template row as a child of `parent`, tagged and
// wired to send its notifications; `geometry` in pixels.
QWidget* CreateTemplateControl(QWidget* parent, const DialogItemTemplate& row, const QRect& geometry);

// The direct child of `dialog` with that item number, or nullptr.
QWidget* FindItemWidget(QWidget* dialog, int item);

}  // namespace quillet
