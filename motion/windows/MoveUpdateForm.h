#pragma once
// Motor names and present positions into a window that carries the move windows' control
// names (LabelStage(i), TextStageTargetPos(i), LabelSpec(i), TextSpecTargetPos(i)).

class QWidget;

namespace tavrin {

void MoveUpdateForm(QWidget& window);

}  // namespace tavrin
