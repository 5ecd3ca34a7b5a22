#include "positions/StageMap.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "config/Settings.h"
#include "motion/Move.h"
#include "realtime/RealTime.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"

namespace tavrin {

StageMapState& StageMap() {
  static StageMapState state;
  static const bool reset = RegisterStateReset(StageMapReset);
  (void)reset;
  return state;
}

void StageMapReset() {
  StageMap() = StageMapState{};
}

bool StageMapConfigured() {
  const short m = StageMap().CurrentStageMap;
  return m >= 1 && m <= Ini().StageBitMapCount && m <= MaxStageBitMaps;
}

void MoveStageMapConvert(short direction, float width, float height, float& windowX, float& windowY,
                         float& stageX, float& stageY) {
  Run().ErrorFlag = false;
  try {
    if (!StageMapConfigured() || width <= 0 || height <= 0) return;
    const IniSettings& ini = Ini();
    const short m = StageMap().CurrentStageMap;
    const float xmin = ini.StageBitMapXmin[m], xmax = ini.StageBitMapXmax[m];
    const float ymin = ini.StageBitMapYmin[m], ymax = ini.StageBitMapYmax[m];
    if (direction == 1) {
      stageX = xmin + windowX / width * (xmax - xmin);
      stageY = ymin + (height - windowY) / height * (ymax - ymin);
    } else {
      // Start-up refuses maps whose minimum equals their maximum.
      windowX = width * (stageX - xmin) / (xmax - xmin);
      windowY = height - height * (stageY - ymin) / (ymax - ymin);
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveStageMapConvert", e);
  }
}

int StageMapInnerHeight(int innerWidth) {
  if (!StageMapConfigured()) return 0;
  const IniSettings& ini = Ini();
  const short m = StageMap().CurrentStageMap;
  const double ratio = std::abs(double(ini.StageBitMapYmax[m]) - ini.StageBitMapYmin[m]) /
                       std::abs(double(ini.StageBitMapXmax[m]) - ini.StageBitMapXmin[m]);
  return static_cast<int>(std::lround(innerWidth * ratio));
}

bool StageMapFirstPictureReport(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code sizeError, timeError;
  const std::uintmax_t size = fs::file_size(file, sizeError);
  const fs::file_time_type written = fs::last_write_time(file, timeError);
  // A file that cannot be read has a stamp of its own, so that it is reported once too.
  const std::string stamp =
      sizeError || timeError
          ? std::string("unreadable")
          : std::to_string(size) + "/" + std::to_string(written.time_since_epoch().count());
  auto [entry, added] = StageMap().ReportedPictures.try_emplace(file, stamp);
  if (added) return true;
  if (entry->second == stamp) return false;
  entry->second = stamp;
  return true;
}

bool StageMapHasStage() {
  return Ini().NumberOfStageMotors >= 2;
}

void MoveStageMapMove(float stageX, float stageY) {
  Run().ErrorFlag = false;
  try {
    // Without X and Y stage motors the motor numbers would name other motors.
    if (!StageMapHasStage()) return;
    if (MoveRefusedWhileRunning("MoveStageMapMove")) return;
    MoveLoadCurrent();
    if (Run().ErrorFlag) return;
    MoveLoadMotor(Ini().XMotor, stageX);
    if (Run().ErrorFlag) return;
    MoveLoadMotor(Ini().YMotor, stageY);
    if (Run().ErrorFlag) return;
    MoveStartMove(MoveTable().MoveMode, "Stage map click");
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveStageMapMove", e);
  }
}

void StageMapBeamOnOff() {
  MoveBeamOnOff();
  if (Run().ErrorFlag) return;
  RealTimeGetAllPositions();
}

}  // namespace tavrin
