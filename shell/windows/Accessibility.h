#pragma once
// What assistive technology reads where Qt's own accessible interfaces fall short: combo boxes
// that read their own name instead of the item they show, read-outs that read what they are
// along with their figures, and windows and pictures that have the role of what they are.

#include <QAccessible>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace tavrin {

// A combo box's accessible name (QWidget::setAccessibleName) is what it reads; its shown text
// is its value. Also names an editable box's text field.
void SetComboBoxName(QComboBox* box, const QString& name);

// A read-out label reads "caption: text" (the caption alone while it shows nothing); its text
// stays its own, so that it is read afresh whenever it changes.
void SetReadoutCaption(QLabel* label, const QString& caption);

// The widget reads as role (a top-level widget as a window, a drawn picture as a graphic)
// instead of its class's role.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

}  // namespace tavrin
