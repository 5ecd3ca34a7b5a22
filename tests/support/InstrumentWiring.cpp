// Every test program that links the instrument logic runs with it wired as the program wires it
// (app/main.cpp), from before its first test.

#include "controller/BrevikInterface.h"
#include "joystick/JoyForm.h"
#include "motion/Move.h"
#include "tango/Tango.h"

namespace {

const bool wired = [] {
  tavrin::RegisterBoardInterface();
  tavrin::RegisterTangoInterface();
  tavrin::RegisterMoveMachinery();
  tavrin::RegisterJoystickLogic();
  return true;
}();

}  // namespace
