#include "positions/StageMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "config/data/Settings.h"
#include "motion/Move.h"
#include "realtime/RealTime.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {
StoredPositionsPort*& ThePort() {
  static StoredPositionsPort* port = nullptr;
  return port;
}
std::function<void()>& TheListener() {
  static std::function<void()> listener;
  return listener;
}
bool Between(float v, float a, float b) {
  return v >= std::min(a, b) && v <= std::max(a, b);
}
}  // namespace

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

namespace {
// The conversion itself, on a configured map; it leaves ErrorFlag alone, so that a repaint
// drawing the markers never clears a flag that a procedure has yet to test.
void Convert(short direction, float width, float height, float& windowX, float& windowY,
             float& stageX, float& stageY) {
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
}
}  // namespace

bool MoveStageMapConvert(short direction, float width, float height, float& windowX, float& windowY,
                         float& stageX, float& stageY) {
  return Procedure("MoveStageMapConvert", [&] {
    if (!StageMapConfigured() || width <= 0 || height <= 0) return;
    Convert(direction, width, height, windowX, windowY, stageX, stageY);
  });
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

bool MoveStageMapMove(float stageX, float stageY) {
  return Procedure("MoveStageMapMove", [&] {
    // Without X and Y stage motors the motor numbers would name other motors.
    if (!StageMapHasStage()) return;
    MoveStart start("MoveStageMapMove");
    if (!start.Held()) return;
    if (!MoveLoadCurrent()) return;
    if (!MoveLoadMotor(Ini().XMotor, stageX)) return;
    if (!MoveLoadMotor(Ini().YMotor, stageY)) return;
    // ErrorFlag carries its failure.
    (void)MoveStartMove(start, MoveTable().MoveMode, "Stage map click");
  });
}

void StageMapBeamOnOff() {
  if (!MoveBeamOnOff()) return;
  (void)RealTimeGetAllPositions();  // a failed read has shown its message; nothing follows
}

void RegisterStoredPositions(StoredPositionsPort* port) {
  ThePort() = port;
  StoredPositionsChanged();
}

void UnregisterStoredPositions(StoredPositionsPort* port) {
  if (ThePort() != port) return;
  ThePort() = nullptr;
  StoredPositionsChanged();
}

void SetStoredPositionsListener(std::function<void()> listener) {
  TheListener() = std::move(listener);
}

void StoredPositionsChanged() {
  if (TheListener()) TheListener()();
}

std::vector<StageMapMarker> StageMapMarkers(float width, float height) {
  std::vector<StageMapMarker> markers;
  const StoredPositionsPort* port = ThePort();
  if (!port || !StageMap().ShowStoredPositions || !StageMapConfigured()) return markers;
  if (width <= 0 || height <= 0) return markers;
  const IniSettings& ini = Ini();
  const short m = StageMap().CurrentStageMap;
  const auto& positions = port->ShownPositions();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto& [order, record] = positions[i];
    float stageX = record.X, stageY = record.Y;
    // Judged in stage units, so that a position on the edge is marked whichever way the map
    // runs.
    if (!Between(stageX, ini.StageBitMapXmin[m], ini.StageBitMapXmax[m]) ||
        !Between(stageY, ini.StageBitMapYmin[m], ini.StageBitMapYmax[m]))
      continue;
    StageMapMarker marker;
    marker.GridRow = static_cast<int>(i) + 1;
    marker.PosOrder = order;
    Convert(2, width, height, marker.X, marker.Y, stageX, stageY);
    markers.push_back(marker);
  }
  return markers;
}

std::optional<StageMapMarker> StageMapMarkerAt(const std::vector<StageMapMarker>& markers, float x,
                                               float y) {
  std::optional<StageMapMarker> hit;
  float nearest = kStageMapMarkerReach * kStageMapMarkerReach;
  for (const StageMapMarker& marker : markers) {
    const float dx = marker.X - x, dy = marker.Y - y;
    const float distance = dx * dx + dy * dy;
    if (distance > nearest || (hit && distance == nearest)) continue;
    nearest = distance;
    hit = marker;
  }
  return hit;
}

bool MoveStageMapGoToMarker(const StageMapMarker& marker) {
  return Procedure("MoveStageMapGoToMarker", [&] {
    // The list's Go button is disabled without a stage, whose motor numbers would then name
    // other motors; a marker must not get round it.
    if (!ThePort() || !StageMapHasStage()) return;
    const std::string name = ThePort()->ShownSampleName();
    if (Ui().MsgBox("Go to position" + NumText(marker.PosOrder) + " of " + name + "?",
                    MB_YESNO | MB_QUESTION, "MoveStageMapGoToMarker") != IDYES)
      return;
    // The list may have closed or shown another sample while the question was open.
    StoredPositionsPort* port = ThePort();
    if (!port || port->ShownSampleName() != name) return;
    const auto& positions = port->ShownPositions();
    const auto row = static_cast<std::size_t>(marker.GridRow);
    if (row < 1 || row > positions.size() || positions[row - 1].first != marker.PosOrder) return;
    port->GoToShownPosition(marker.GridRow);
  });
}

}  // namespace tavrin
