#pragma once
// Motor names and present positions into a window that has the position confirmation window's
// control names (LabelStage(i), TextStageTargetPos(i), LabelSpec(i), TextSpecTargetPos(i)).

class QWidget;

namespace tavrin {

// Does nothing while MoveMode is not 0. Controls the window lacks are skipped.
void MoveUpdateForm(QWidget& window);

}  // namespace tavrin
