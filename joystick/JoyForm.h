#pragma once
// The joystick: suite check at start-up, joystick start-up and close, the processing of the
// stick's events (deflection, scaling, position or velocity output to the motors, buttons) and
// the end of joystick motion seen by the position timer.

#include <array>
#include <string>
#include <vector>

namespace tavrin {

// State of the joystick motion (reset with JoyStateReset).
struct JoyState {
  int JoyOffsetX = 0;  // minus the raw axis values taken as the stick's centre
  int JoyOffsetY = 0;
  int JoyOffsetZ = 0;
  bool JoyOffsetsSet = false;               // the centre has been taken
  bool JoyZMode = false;                    // button 1 held: the X deflection drives the Z motor
  bool JoyMotionStarted = false;            // motion commanded and not yet seen to end
  bool JoyDeflected = false;                // the last event left the stick outside its dead band
  std::array<float, 14> JoyLastVelocity{};  // per motor 1..13, last velocity sent
  short JoySpeedIndex = 0;                  // speed option selected by button 4
  // The motors the stick drove at the last look (JoyFormCheckDrivenMotors); none taken yet
  // while JoyDrivenKnown is false.
  std::vector<short> JoyDrivenMotors;
  bool JoyDrivenKnown = false;
};
JoyState& Joy();
void JoyStateReset();

// The procedures that return bool return true when they succeeded; a failure leaves ErrorFlag
// set. The start-up steps (JoyFormUpdate, JoyFormInitJoyStick) stay plain procedures, as the
// start-up's step table holds them, and tell a failure by ErrorFlag alone.

// The program must start before every other program of the suite.
[[nodiscard]] bool JoyFormStart();
// Sets up the mode, speed and button controls of the main window from the motor counts.
void JoyFormUpdate();
// Starts the joystick device (or the keyboard stick) and enables it.
void JoyFormInitJoyStick();
// The close question; false (ErrorFlag set) when the user keeps the program running.
[[nodiscard]] bool JoyFormCloseJoyStick();
// mode 1 forgets the centre (the next event takes it); mode 0 turns raw axis values into
// processed deflections in place.
[[nodiscard]] bool JoyFormMove(short mode, int& x, int& y, int& z);
void JoyFormInitOffsets(int x, int y, int z);
// Scales processed deflections to increments (velocityMode 0) or velocities (1).
[[nodiscard]] bool JoyFormMove2(short velocityMode, int x, int y, int z, float& outX, float& outY,
                                float& outZ);
[[nodiscard]] bool JoyFormMoveMotor(short motor, float increment);
[[nodiscard]] bool JoyFormMoveMotor2(short motor, float velocity);
// Called by the position timer while no move runs: ends the joystick motion once every motor
// has stopped.
[[nodiscard]] bool JoyFormGetStatus();
// Gives the position timer JoyFormGetStatus; the program's wiring calls it before start-up.
void RegisterJoystickLogic();

// True while the stick drives motors: deflected, or the motion it commanded not yet seen to end.
// No move may start meanwhile (the park buttons are off, the scripting interface refuses).
bool JoyFormStickDriving();
// Why not, naming the motors the stick drives; empty while the stick is not driving.
std::string JoyFormStickDrivingText();

// The events of the joystick device (raw axis values; buttons counted from 1).
void JoyFormJoystickMove(int x, int y, int z);
void JoyFormJoystickButtonDown(int button);
void JoyFormJoystickButtonUp(int button);
// Click of the main window's "Disable" box.
void JoyFormDisableClick(bool checked);
// Sends velocity 0 to every motor the stick left running in velocity mode and leaves the Z
// mode: the stick is gone (disabled, closed, unplugged), so nothing it started may go on.
[[nodiscard]] bool JoyFormStopJoystickMotion();
// The motors the stick drives now: those of the selected mode, or Z alone while button 1 is held
// in "X and Y Stage".
std::vector<short> JoyFormDrivenMotors();
// When the motors the stick drives have changed since the last look (another mode chosen,
// button 1 pressed or released), sends velocity 0 to every motor the stick left running, so
// that none runs on with nothing left to steer it. Every stick event, button 1 and the position
// timer's status call look; a window may also call it as soon as a mode option is chosen.
[[nodiscard]] bool JoyFormCheckDrivenMotors();

// The suite's other programs whose windows the start-up check looks for (each a name that a
// window caption starts with).
inline constexpr const char* kSuiteCaptionPatterns[] = {"Kalvoran*", "Kalvacq*", "Kalvstd*",
                                                        "Kalvmap*", "Kalvplot*"};

}  // namespace tavrin
