#include "motion/windows/MoveUpdateForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cmath>
#include <stdexcept>
#include <string>

#include "config/Settings.h"
#include "config/Tables.h"
#include "motion/Move.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"

namespace tavrin {

namespace {

template <class Control>
Control* Find(QWidget& window, const std::string& name) {
  auto* control = window.findChild<Control*>(QString::fromStdString(name));
  if (!control) throw std::runtime_error("Control array element '" + name + "' doesn't exist");
  return control;
}

}  // namespace

void MoveUpdateForm(QWidget& window) {
  Run().ErrorFlag = false;
  try {
    if (MoveTable().MoveMode != 0) return;
    const IniSettings& ini = Ini();
    const int specs = ini.NumberOfTunableSpecs;
    for (int i = 1; i <= specs + ini.NumberOfStageMotors; ++i) {
      const MotorEntry& m = Tables().MotorTable.at(static_cast<std::size_t>(i));
      std::string label, text, position;
      if (i > specs) {
        const std::string index = "(" + std::to_string(i - specs - 1) + ")";
        label = "LabelStage" + index;
        text = "TextStageTargetPos" + index;
        // The W index axis shows whole index positions.
        position = ini.NumberOfStageMotors == 4 && i == ini.WMotor
                       ? FormatPattern(std::floor(m.MotorPosition + 0.5f), "#######0")
                       : MiscAutoFormat(m.MotorPosition);
      } else {
        const std::string index = "(" + std::to_string(i - 1) + ")";
        label = "LabelSpec" + index;
        text = "TextSpecTargetPos" + index;
        position = MiscAutoFormat(m.MotorPosition);
      }
      Find<QLabel>(window, label)->setText(QString::fromStdString(m.MotorName));
      Find<QLineEdit>(window, text)->setText(QString::fromStdString(position));
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveUpdateForm", e);
  }
}

}  // namespace tavrin
