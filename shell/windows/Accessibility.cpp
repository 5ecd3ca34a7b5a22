#include "shell/windows/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace tavrin {

namespace {

constexpr const char* kReadoutCaption = "tavrinReadoutCaption";
constexpr const char* kAccessibleRole = "tavrinAccessibleRole";

// Qt's own combo box interface reads the shown item as the box's name on this platform, so
// that boxes side by side cannot be told apart.
class OwnInterface : public QAccessibleWidget {
 public:
  using QAccessibleWidget::QAccessibleWidget;
};

class NamedComboBox : public OwnInterface {
 public:
  explicit NamedComboBox(QComboBox* box) : OwnInterface(box, QAccessible::ComboBox) {}

  int childCount() const override { return Box()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable())
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child && this->child(i) && child->object() == this->child(i)->object()) return i;
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    const QString shown = Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
    if (t == QAccessible::Name)
      return Box()->accessibleName().isEmpty() ? shown : Box()->accessibleName();
    if (t == QAccessible::Value) return shown;
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = Box()->isEditable();
    s.expandable = true;
    s.expanded = Box()->view()->isVisible();
    return s;
  }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::showMenuAction(),
            QAccessibleActionInterface::pressAction()};
  }
  void doAction(const QString& action) override {
    if (action != QAccessibleActionInterface::showMenuAction() &&
        action != QAccessibleActionInterface::pressAction())
      return;
    if (Box()->view()->isVisible())
      Box()->hidePopup();
    else
      Box()->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// A label's own interface reads only its text; a read-out also says what its figures are.
class Readout : public OwnInterface {
 public:
  explicit Readout(QLabel* label) : OwnInterface(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    const auto* label = static_cast<const QLabel*>(widget());
    const QString caption = label->property(kReadoutCaption).toString();
    const QString shown = label->text().trimmed();
    if (t == QAccessible::Name) return shown.isEmpty() ? caption : caption + ": " + shown;
    if (t == QAccessible::Value) return shown;
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(kAccessibleRole);
  if (role.isValid()) return new OwnInterface(widget, QAccessible::Role(role.toInt()));
  if (auto* label = qobject_cast<QLabel*>(widget);
      label && label->property(kReadoutCaption).isValid())
    return new Readout(label);
  if (className == QLatin1String("QComboBox"))
    return new NamedComboBox(static_cast<QComboBox*>(widget));
  return nullptr;
}

void InstallFactory() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

// An interface that Qt made before the widget was marked must not stay in its cache.
void Renew(QWidget* widget) {
  InstallFactory();
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
  if (made && !dynamic_cast<OwnInterface*>(made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void SetComboBoxName(QComboBox* box, const QString& name) {
  Renew(box);
  box->setAccessibleName(name);
  if (box->lineEdit()) box->lineEdit()->setAccessibleName(name);
}

void SetReadoutCaption(QLabel* label, const QString& caption) {
  label->setProperty(kReadoutCaption, caption);
  Renew(label);
  QAccessibleEvent event(label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
  widget->setProperty(kAccessibleRole, static_cast<int>(role));
  Renew(widget);
}

}  // namespace tavrin
