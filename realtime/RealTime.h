#pragma once
// The interface-neutral instrument operations used by the rest of the program. Each validates
// its arguments, reports failures (inserting the Faraday cup first where motion is concerned),
// writes a debug line when DebugMode is on and hands the hardware work to the interface chosen
// by InterfaceType. Motor numbers: spectrometers 1..NumberOfTunableSpecs, then the stage motors.

#include <string>
#include <vector>

#include "realtime/InstrumentModes.h"

namespace tavrin {

class PositionDisplayPort;

// --- Interface start-up and motor operations ---------------------------------------------

void RealTimeInitInterface();
void RealTimeCloseInterface();
// Resets the count read-outs; called by RealTimeInitInterface.
void InitRealTime();

// target is rounded and kept inside the index range for the W motor; the caller sees that.
void RealTimeMoveMotor(short motor, float& target);
// Whether the software limits bound a relative move of the motor (a jog, the joystick): not for
// the W index axis, and not where the configuration leaves the limits to the limit switches.
bool RelativeMovesLimited(short motor);
// The refusal of a target outside the motor's limits, as RealTimeMoveMotor words it.
std::string RealTimeOutOfLimitsText(short motor, float target);
// skipW 1 leaves the W motor out; w is rounded like a W target of RealTimeMoveMotor.
void RealTimeMoveStageMotors(short skipW, float x, float y, float z, float& w);
void RealTimeGetMotorPosition(short motor, float& position);
void RealTimeGetMotorPosition2(short motor, float& position);
void RealTimeGetStageMotorPositions();
void RealTimeGetStageMotorPositions2(float& x, float& y, float& z, float& w);
void RealTimeGetMotorStatus(short motor, bool& status);
void RealTimeSetMotor(short motor, float position);
void RealTimeSetMotorOff(short motor);
void RealTimeFreeAllMotors();
void RealTimeStopAllMotors();
void RealTimeSetOperatingMode(short motor, OperatingMode mode);
OperatingMode RealTimeGetOperatingMode(short motor);
void RealTimeSetVelocity(short motor, float velocity);
float RealTimeGetVelocity(short motor);
bool RealTimeGetTrajectoryComplete(short motor);
void RealTimeGetTargetActualDifference(short motor, double& target, double& actual);
void RealTimeCheckMotor(short motor);
void RealTimeStringClear();
// True when position lies inside the motor's software limits (both ends included).
bool MiscMotorInBounds(short motor, float position);

// --- Spectrometer, Faraday-cup and beam operations ---------------------------------------

void RealTimeChangeCrystal(short spectrometer, const std::string& crystal);
void RealTimeGetCrystalStatus(short spectrometer, bool& status);
void RealtimeGetCrystalPosition(short spectrometer, std::string& crystal);
void RealTimeUpdateConversion(short spectrometer, const std::string& crystal);
float RealTimeGetRowlandPosition(short spectrometer);
void RealTimeMoveRowland(short spectrometer, float position);
void RealTimeGetRowlandStatus(short spectrometer, bool& status);
void RealTimeSetDetector(short scaler, const std::string& slitSize, const std::string& slitPosition,
                         const std::string& detectorMode);
void RealTimeSetDetector2(DetectorSetting which, short scaler, short sizeIndex, short positionIndex,
                          short modeIndex);
// Index of text in the scaler's name list (last match, ignoring case and blanks), 0 if absent.
short MiscGetSlitSizeIndex(short scaler, const std::string& text);
short MiscGetSlitPositionIndex(short scaler, const std::string& text);
short MiscGetDetectorModeIndex(short scaler, const std::string& text);
void RealTimeSetPHAParameters(short scaler, float baseline, float window, float gain, float bias,
                              short mode, float deadTime);
// Insert blanks the beam.
void RealTimeFaraday(FaradayMode mode);
// Records a cup position where the program and the suite's other programs read it: BeamOn and
// process flag 1. RealTimeFaraday ends with it; an interface that moves the cup on its own (a
// board fault) calls it, so that nothing shows the cup out while it is in.
void RecordFaradayState(FaradayMode mode);
// Asks before the cup comes out when the beam current may be unsafe; ErrorFlag on Cancel.
void RealTimeConfirmFaraday();
// A value other than On or Off (one given as a number from outside) is refused.
void RealTimeFilamentStandby(FilamentStandbyMode mode);

// --- Backlash and the default state ------------------------------------------------------

void RealTimeCheckBacklash(short motor, float target);
void RealTimeBacklash(short motor, float target);
// group 1 the spectrometers, 2 the stage motors except W; targets play no part.
void RealTimeBacklashSpecStage(short group, const std::vector<float>& targets = {});
void RealTimeSetDefaultState();
// mode 1 interface start-up begins, 2 hide, 3 default state begins.
void RealTimeInitStatus(short mode);

// --- Position polling, display and process flags -----------------------------------------

// One tick of the main window's position timer.
void RealTimeTimerPositionCount();
void RealTimeGetAllPositions();
// Writes the read-out rows to the given window (the registered display when none is given).
void RealTimeLoadPositionCount(PositionDisplayPort& form);
void RealTimeLoadPositionCount();
// True when process flag `flag` (1..12) holds `value`.
bool RealtimeProcessFlagsGet(short flag, short value);
void RealtimeProcessFlagsSet(short flag, short value);
// How a new PROCESS.DAT is first linked into place (::link); a test puts a refusing function
// here to stand for a file system without hard links.
using LinkFunction = int (*)(const char*, const char*);
LinkFunction& ProcessFlagsLink();

}  // namespace tavrin
