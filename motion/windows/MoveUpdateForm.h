#pragma once
// Motor names and present positions into a window that has the position confirmation window's
// control names (LabelStage(i), TextStageTargetPos(i), LabelSpec(i), TextSpecTargetPos(i)).

#include <QString>

class QWidget;

namespace tavrin {

// Does nothing while MoveMode is not 0. Controls the window lacks are skipped.
[[nodiscard]] bool MoveUpdateForm(QWidget& window);

// Shows the rows of the motors the instrument has and hides the others: every control named
// after a row (LabelStage(i), TextStageTargetPos(i), LabelSpec(i), TextSpecTargetPos(i),
// ComboSpecCrystalPos(i), ComboElement(i), ComboXray(i)). Names each shown row's boxes after
// its motor for assistive technology: "<motor> <positionBox>", "<motor> crystal",
// "<motor> element", "<motor> x-ray line".
void MoveShowMotorRows(QWidget& window, const QString& positionBox);

}  // namespace tavrin
