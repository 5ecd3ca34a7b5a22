/*
 * Fills a window's motor rows by looking up its controls by object name, in the form "Name(i)".
 * MoveUpdateForm loads a MoveFormModel of present positions and writes each row's motor name and
 * target text into the matching label and edit box. MoveShowMotorRows walks the window's fixed
 * rows (four stage rows and six spec rows), hiding those the instrument lacks and naming the rest
 * for assistive technology.
 */
#include "motion/windows/MoveUpdateForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cmath>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "motion/MoveFormModel.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/windows/Accessibility.h"

namespace tavrin {

namespace {

// Writes to a QLabel and also to a QLineEdit of that name; when the window has neither, nothing
// happens.
void SetText(QWidget& window, const QString& name, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (auto* label = window.findChild<QLabel*>(name)) label->setText(value);
  if (auto* edit = window.findChild<QLineEdit*>(name)) edit->setText(value);
}

// For example, Indexed("LabelStage", 2) gives "LabelStage(2)".
QString Indexed(const char* name, int index) {
  return QString("%1(%2)").arg(name).arg(index);
}

}  // namespace

bool MoveUpdateForm(QWidget& window) {
  MoveFormModel model;
  // When loading fails, the window is left untouched and the failure is passed on.
  if (!MoveFormLoadPresentPositions(model)) return false;
  // Another move mode holds the table: the model stayed empty and the window keeps its texts.
  if (MoveTable().MoveMode != 0) return true;
  for (int i = 0; i < Ini().NumberOfStageMotors; ++i) {
    // at() throws if the model holds fewer rows than the configured count.
    const MoveFormStageRow& row = model.Stage.at(static_cast<std::size_t>(i));
    SetText(window, Indexed("LabelStage", i), row.Name);
    SetText(window, Indexed("TextStageTargetPos", i), row.Target);
  }
  for (int i = 0; i < Ini().NumberOfTunableSpecs; ++i) {
    const MoveFormSpecRow& row = model.Specs.at(static_cast<std::size_t>(i));
    SetText(window, Indexed("LabelSpec", i), row.Name);
    SetText(window, Indexed("TextSpecTargetPos", i), row.Target);
  }
  return true;
}

// Motor numbers follow the table order: spec row i is motor i + 1, and stage rows come after the
// specs. With 3 specs, stage row 0 is motor 4.
void MoveShowMotorRows(QWidget& window, const QString& positionBox) {
  const int specs = Ini().NumberOfTunableSpecs;
  const int stages = Ini().NumberOfStageMotors;
  auto row = [&window](const char* kind, int count, int index, int motor,
                       std::initializer_list<std::pair<const char*, const char*>> boxes) {
    const bool present = index < count;
    // The motor table is read only for rows the instrument has.
    const QString name =
        present ? QString::fromStdString(Tables().MotorTable.at(motor).MotorName) : QString();
    if (auto* label = window.findChild<QLabel*>(Indexed(kind, index))) label->setVisible(present);
    for (const auto& [box, what] : boxes) {
      auto* control = window.findChild<QWidget*>(Indexed(box, index));
      if (!control) continue;
      // A row the instrument lacks would only be an empty grey box to pass over.
      control->setVisible(present);
      if (!present) continue;
      const QString own = name + " " + what;
      if (auto* combo = qobject_cast<QComboBox*>(control))
        SetComboBoxName(combo, own);
      else
        control->setAccessibleName(own);
    }
  };
  // The UTF-8 bytes live until the loops end, so every constData() pointer handed to row stays
  // valid.
  const QByteArray what = positionBox.toUtf8();
  for (int i = 0; i < 4; ++i)
    row("LabelStage", stages, i, specs + i + 1, {{"TextStageTargetPos", what.constData()}});
  for (int i = 0; i < 6; ++i)
    row("LabelSpec", specs, i, i + 1,
        {{"TextSpecTargetPos", what.constData()},
         {"ComboSpecCrystalPos", "crystal"},
         {"ComboElement", "element"},
         {"ComboXray", "x-ray line"}});
}

}  // namespace tavrin
