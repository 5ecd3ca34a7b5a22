/*
 * Wires JoyFormGetStatus into the position timer's status callback.
 */
#include "joystick/JoyForm.h"
#include "realtime/PositionTimer.h"

namespace tavrin {

void RegisterJoystickLogic() {
  PositionTimer().JoyFormGetStatus = JoyFormGetStatus;
}

}  // namespace tavrin
