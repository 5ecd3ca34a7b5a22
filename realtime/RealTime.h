#pragma once
// The interface-neutral instrument operations used by the rest of the program. Each validates
// its arguments, reports failures (inserting the Faraday cup first where motion is concerned),
// writes a debug line when DebugMode is on and hands the hardware work to the interface chosen
// by InterfaceType. An operation without a result answers true when it succeeded (ErrorFlag
// clear); one with a result leaves the caller to test ErrorFlag. Motor numbers:
// spectrometers 1..NumberOfTunableSpecs, then the stage motors.

#include <string>
#include <vector>

#include "realtime/InstrumentModes.h"

namespace tavrin {

class PositionDisplayPort;

// --- Interface start-up and motor operations ---------------------------------------------

[[nodiscard]] bool RealTimeInitInterface();
[[nodiscard]] bool RealTimeCloseInterface();
// Resets the count read-outs; called by RealTimeInitInterface.
[[nodiscard]] bool InitRealTime();

// target is rounded and kept inside the index range for the W motor; the caller sees that.
[[nodiscard]] bool RealTimeMoveMotor(short motor, float& target);
// Whether the software limits bound a relative move of the motor (a jog, the joystick): not for
// the W index axis, and not where the configuration leaves the limits to the limit switches.
bool RelativeMovesLimited(short motor);
// The refusal of a target outside the motor's limits, as RealTimeMoveMotor words it.
std::string RealTimeOutOfLimitsText(short motor, float target);
// skipW 1 leaves the W motor out; w is rounded like a W target of RealTimeMoveMotor.
[[nodiscard]] bool RealTimeMoveStageMotors(short skipW, float x, float y, float z, float& w);
[[nodiscard]] bool RealTimeGetMotorPosition(short motor, float& position);
[[nodiscard]] bool RealTimeGetMotorPosition2(short motor, float& position);
[[nodiscard]] bool RealTimeGetStageMotorPositions();
[[nodiscard]] bool RealTimeGetStageMotorPositions2(float& x, float& y, float& z, float& w);
[[nodiscard]] bool RealTimeGetMotorStatus(short motor, bool& status);
[[nodiscard]] bool RealTimeSetMotor(short motor, float position);
[[nodiscard]] bool RealTimeSetMotorOff(short motor);
[[nodiscard]] bool RealTimeFreeAllMotors();
[[nodiscard]] bool RealTimeStopAllMotors();
[[nodiscard]] bool RealTimeSetOperatingMode(short motor, OperatingMode mode);
[[nodiscard]] OperatingMode RealTimeGetOperatingMode(short motor);
[[nodiscard]] bool RealTimeSetVelocity(short motor, float velocity);
[[nodiscard]] float RealTimeGetVelocity(short motor);
[[nodiscard]] bool RealTimeGetTrajectoryComplete(short motor);
[[nodiscard]] bool RealTimeGetTargetActualDifference(short motor, double& target, double& actual);
[[nodiscard]] bool RealTimeCheckMotor(short motor);
[[nodiscard]] bool RealTimeStringClear();
// True when position lies inside the motor's software limits (both ends included).
[[nodiscard]] bool MiscMotorInBounds(short motor, float position);

// --- Spectrometer, Faraday-cup and beam operations ---------------------------------------

[[nodiscard]] bool RealTimeChangeCrystal(short spectrometer, const std::string& crystal);
[[nodiscard]] bool RealTimeGetCrystalStatus(short spectrometer, bool& status);
[[nodiscard]] bool RealtimeGetCrystalPosition(short spectrometer, std::string& crystal);
[[nodiscard]] bool RealTimeUpdateConversion(short spectrometer, const std::string& crystal);
[[nodiscard]] float RealTimeGetRowlandPosition(short spectrometer);
[[nodiscard]] bool RealTimeMoveRowland(short spectrometer, float position);
[[nodiscard]] bool RealTimeGetRowlandStatus(short spectrometer, bool& status);
[[nodiscard]] bool RealTimeSetDetector(short scaler, const std::string& slitSize,
                                       const std::string& slitPosition,
                                       const std::string& detectorMode);
[[nodiscard]] bool RealTimeSetDetector2(DetectorSetting which, short scaler, short sizeIndex,
                                        short positionIndex, short modeIndex);
// Index of text in the scaler's name list (last match, ignoring case and blanks), 0 if absent.
[[nodiscard]] short MiscGetSlitSizeIndex(short scaler, const std::string& text);
[[nodiscard]] short MiscGetSlitPositionIndex(short scaler, const std::string& text);
[[nodiscard]] short MiscGetDetectorModeIndex(short scaler, const std::string& text);
[[nodiscard]] bool RealTimeSetPHAParameters(short scaler, float baseline, float window, float gain,
                                            float bias, short mode, float deadTime);
// Insert blanks the beam.
[[nodiscard]] bool RealTimeFaraday(FaradayMode mode);
// Records a cup position where the program and the suite's other programs read it: BeamOn and
// process flag 1. RealTimeFaraday ends with it; an interface that moves the cup on its own (a
// board fault) calls it, so that nothing shows the cup out while it is in.
[[nodiscard]] bool RecordFaradayState(FaradayMode mode);
// Asks before the cup comes out when the beam current may be unsafe; ErrorFlag on Cancel.
[[nodiscard]] bool RealTimeConfirmFaraday();
// A value other than On or Off (one given as a number from outside) is refused.
[[nodiscard]] bool RealTimeFilamentStandby(FilamentStandbyMode mode);

// --- Backlash and the default state ------------------------------------------------------

[[nodiscard]] bool RealTimeCheckBacklash(short motor, float target);
[[nodiscard]] bool RealTimeBacklash(short motor, float target);
// group 1 the spectrometers, 2 the stage motors except W; targets play no part.
[[nodiscard]] bool RealTimeBacklashSpecStage(short group, const std::vector<float>& targets = {});
[[nodiscard]] bool RealTimeSetDefaultState();
// mode 1 interface start-up begins, 2 hide, 3 default state begins.
[[nodiscard]] bool RealTimeInitStatus(short mode);

// --- Position polling, display and process flags -----------------------------------------

// One tick of the main window's position timer.
void RealTimeTimerPositionCount();
[[nodiscard]] bool RealTimeGetAllPositions();
// Writes the read-out rows to the given window (the registered display when none is given).
[[nodiscard]] bool RealTimeLoadPositionCount(PositionDisplayPort& form);
[[nodiscard]] bool RealTimeLoadPositionCount();
// True when process flag `flag` (1..12) holds `value`.
[[nodiscard]] bool RealtimeProcessFlagsGet(short flag, short value);
[[nodiscard]] bool RealtimeProcessFlagsSet(short flag, short value);
// How a new PROCESS.DAT is first linked into place (::link); a test puts a refusing function
// here to stand for a file system without hard links.
using LinkFunction = int (*)(const char*, const char*);
LinkFunction& ProcessFlagsLink();

}  // namespace tavrin
