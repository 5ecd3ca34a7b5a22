#pragma once
// What the position timer drives above the real-time layer: the running move's next step, the
// stop after a failure or the operator's Escape, and the joystick. The move machinery and the
// joystick logic fill in their own fields when the program is wired (RegisterMoveMachinery,
// RegisterJoystickLogic); a tick that needs one still empty fails with a message saying which.
// Wiring, not state: ResetProgramState leaves it alone.

namespace tavrin {

struct PositionTimerClients {
  // Each true when it succeeded, as the procedures themselves answer.
  bool (*MoveDoMove)() = nullptr;        // one step of the running move
  bool (*MoveStop)() = nullptr;          // ends the move and stops its motors
  bool (*JoyFormGetStatus)() = nullptr;  // reads the stick and moves by it
};

PositionTimerClients& PositionTimer();

// The message of a tick that needs a procedure nobody registered; sets ErrorFlag.
void PositionTimerClientMissing(const char* procedure);

}  // namespace tavrin
