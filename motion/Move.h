#pragma once
// The move machinery shared by every targeted move.

namespace tavrin {

enum class MoveWindow { FormMOVE, FormSTAGEMAP };

// mode 1 parks the spectrometers, 2 the stage; returns when the park move has ended.
void MoveParkMotors(short mode);
void MoveUpdateFaraday(MoveWindow window);
void MoveSetEnables();
// One step of the running move; called by the position timer while MoveRunning is set.
void MoveDoMove();
// Ends the running move (also on abort or error).
void MoveStop();

}  // namespace tavrin
