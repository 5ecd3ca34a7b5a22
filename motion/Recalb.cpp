// KALVORAN.COR: the last motor positions, controller offsets and crystals, kept because the
// controllers forget their positions when the power goes off.

#include <cmath>
#include <filesystem>

#include "config/FreeFormat.h"
#include "config/Paths.h"
#include "config/Settings.h"
#include "config/Tables.h"
#include "motion/Recalb.h"
#include "realtime/RealTime.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

std::string CorFile() {
  return Paths().ProgramPath + "KALVORAN.COR";
}
int MotorCount() {
  return Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
}

}  // namespace

void RecalbGetSetCrystalMotorPositions(short mode) {
  Run().ErrorFlag = false;
  try {
    const int m = MotorCount();
    const int t = Ini().NumberOfTunableSpecs;
    auto& motors = Tables().MotorTable;
    if (mode == 1) {
      if (!std::filesystem::exists(CorFile())) {
        Run().ErrorFlag = true;  // no file: the caller uses defaults, without a message
        return;
      }
      FreeFormatInput in = FreeFormatInput::FromFile(CorFile());
      // Read into a copy, so that a damaged file leaves the table as it was.
      auto loaded = motors;
      for (int i = 1; i <= m; ++i) loaded[i].MotorPosition = in.ReadSingle();
      for (int i = 1; i <= m; ++i) loaded[i].MotorOffset = in.ReadSingle();
      for (int i = 1; i <= t; ++i) loaded[i].MotorCrystal = in.ReadText();
      motors = loaded;
    } else {
      std::string content;
      for (int i = 1; i <= m; ++i) content += NumText(motors[i].MotorPosition) + "\r\n";
      for (int i = 1; i <= m; ++i) content += NumText(motors[i].MotorOffset) + "\r\n";
      for (int i = 1; i <= t; ++i) content += "\"" + motors[i].MotorCrystal + "\"\r\n";
      WriteFileWhole(CorFile(), content);
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("RecalbGetSetCrystalMotorPositions", e);
  }
}

void RecalbLoadCrystalMotorPositions() {
  Run().ErrorFlag = false;
  try {
    RecalbGetSetCrystalMotorPositions(1);
    if (Run().ErrorFlag) {
      // The middle of the travel on the first crystal; the operator confirms or corrects it.
      auto& motors = Tables().MotorTable;
      for (int i = 1; i <= MotorCount(); ++i) {
        MotorEntry& motor = motors[i];
        float middle =
            motor.MotorLowLimit + std::fabs(motor.MotorHighLimit - motor.MotorLowLimit) / 2;
        motor.MotorPosition = middle;
        motor.MotorOffset = middle;
        if (i == Ini().WMotor) motor.MotorPosition = std::trunc(middle);
      }
      for (int i = 1; i <= Ini().NumberOfTunableSpecs; ++i)
        motors[i].MotorCrystal =
            Tables().ScalerTable[Ini().NumberOfFixedSpecs + i].ScalerCrystalName[1];
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("RecalbLoadCrystalMotorPositions", e);
  }
  Run().ErrorFlag = false;  // start-up goes on in any case
}

// The confirmation window arrives with the move window; until then the loaded positions stand.
void RecalbConfirmCrystalMotorPositions() {
  Run().ErrorFlag = false;
}

void RecalbSaveCrystalMotorPositions() {
  Run().ErrorFlag = false;
  try {
    const auto& motors = Tables().MotorTable;
    for (short i = 1; i <= MotorCount(); ++i) {
      bool inBounds = MiscMotorInBounds(i, motors[i].MotorPosition);
      if (Run().ErrorFlag) return;
      if (inBounds) continue;
      int answer =
          Ui().MsgBox("Motor " + NumText(i) + " position: " + NumText(motors[i].MotorPosition) +
                          " is out of range, are you sure you want to save the motor "
                          "positions to the KALVORAN.COR file?",
                      MB_QUESTION | MB_YESNO | MB_DEFBUTTON2, "RecalbSaveCrystalMotorPositions");
      if (answer == IDNO) return;
    }
    RecalbGetSetCrystalMotorPositions(2);
  } catch (const std::exception& e) {
    ReportRuntimeError("RecalbSaveCrystalMotorPositions", e);
  }
}

}  // namespace tavrin

namespace tavrin {

// KALVORAN.ELM follows the crystal changes once the element list file is handled here; until
// then the end of a move leaves it as it is.
void RecalbUpdateCrystalPositionsOnly() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
