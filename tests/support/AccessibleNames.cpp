#include "support/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace tavrin::test {

namespace {

// A list's or grid's headers, corner button and scroll bars are parts of the view, which is
// checked itself.
bool PartOfAView(const QWidget& w) {
  for (const QWidget* up = w.parentWidget(); up; up = up->parentWidget())
    if (qobject_cast<const QAbstractItemView*>(up)) return true;
  return false;
}

bool TakesInput(const QWidget& w) {
  if (qobject_cast<const QScrollBar*>(&w) || PartOfAView(w)) return false;
  return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
         qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractItemView*>(&w) ||
         qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QAbstractSlider*>(&w) ||
         qobject_cast<const QPlainTextEdit*>(&w) || qobject_cast<const QTextEdit*>(&w);
}

// What the control shows as its value, as the operator sees it.
QString ShownValue(const QWidget& w, QAccessibleInterface& iface) {
  if (auto* edit = qobject_cast<const QLineEdit*>(&w)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(&w)) return combo->currentText();
  // A view's interface reads its name again as its value; its value is the current item.
  if (auto* view = qobject_cast<const QAbstractItemView*>(&w))
    return view->currentIndex().data().toString();
  return iface.text(QAccessible::Value);
}

}  // namespace

std::vector<std::string> ControlsWithoutOwnName(const QWidget& root) {
  std::vector<std::string> found;
  const QWidget* window = root.window();
  for (QWidget* w : root.findChildren<QWidget*>()) {
    if (w->window() != window || !w->isVisibleTo(window) || !TakesInput(*w)) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
    QString problem;
    if (name.isEmpty()) {
      problem = "no name";
    } else if (const QString value = iface ? ShownValue(*w, *iface).trimmed() : QString();
               !value.isEmpty() && name == value) {
      problem = "its value \"" + value + "\"";
    } else {
      for (QWidget* up = w->parentWidget(); up && up != window->parentWidget();
           up = up->parentWidget())
        if (auto* group = qobject_cast<QGroupBox*>(up); group && name == group->title())
          problem = "its group's title \"" + name + "\"";
    }
    if (!problem.isEmpty())
      found.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() +
                      "): " + problem.toStdString());
  }
  return found;
}

}  // namespace tavrin::test
