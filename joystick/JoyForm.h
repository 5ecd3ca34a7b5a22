#pragma once
// The joystick: suite check at start-up, joystick start-up and close, and its motion.

namespace tavrin {

// State of the joystick device as the rest of the program sees it.
struct JoystickControl {
  bool Enabled = false;
};
JoystickControl& Joystick();

// The program must start before every other program of the suite.
void JoyFormStart();
void JoyFormUpdate();
void JoyFormInitJoyStick();
void JoyFormCloseJoyStick();
void JoyFormMove(short mode, int& x, int& y, int& z);
// Called by the position timer while no move runs: ends the joystick motion once every motor
// has stopped.
void JoyFormGetStatus();

// The suite's other programs whose windows the start-up check looks for (each a name that a
// window caption starts with).
inline constexpr const char* kSuiteCaptionPatterns[] = {"Kalvoran*", "Kalvacq*", "Kalvstd*",
                                                        "Kalvmap*", "Kalvplot*"};

}  // namespace tavrin
