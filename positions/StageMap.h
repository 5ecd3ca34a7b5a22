#pragma once
// The stage map's state and logic: which map is shown, the conversions between the window's
// inner area and stage coordinates, the click that moves the stage, and the markers of the
// stored positions of the sample that the position list shows. The window
// (positions/windows/FormSTAGEMAP) draws and forwards its events here.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "positions/PositionFile.h"

namespace tavrin {

struct StageMapState {
  short CurrentStageMap = 1;  // the shown map, from 1; kept for the whole run
  // Window coordinates of the last drawn position marker; (0, 0): none drawn yet.
  float StageMapMarkerX = 0;
  float StageMapMarkerY = 0;
  // Picture files whose fault has been reported, each with the size and modification time it
  // had then: the window is reloaded hidden after every close, and a fault is news only once.
  std::map<std::string, std::string> ReportedPictures;
  // The map's check box: the stored positions of the listed sample are marked. For this run
  // only; the window is reloaded after every close and keeps the operator's choice.
  bool ShowStoredPositions = true;
};
StageMapState& StageMap();
void StageMapReset();

// True when map CurrentStageMap is configured.
bool StageMapConfigured();

// direction 1: window (windowX, windowY) to stage (stageX, stageY); any other value: stage to
// window. width and height are the window's inner area at this moment. A window without area
// converts nothing.
[[nodiscard]] bool MoveStageMapConvert(short direction, float width, float height, float& windowX,
                                       float& windowY, float& stageX, float& stageY);

// The inner height that gives an inner area of innerWidth the proportions of map
// CurrentStageMap (the area the conversions use); 0 without a configured map.
int StageMapInnerHeight(int innerWidth);

// True the first time in the run that a fault of the picture file is to be reported, and again
// once the file has changed on disk (its size or modification time); records the report.
bool StageMapFirstPictureReport(const std::string& file);

// True when the instrument has the X and Y stage motors that the map stands for.
bool StageMapHasStage();

// Starts a move of the X and Y stage motors to a clicked point; Z and W stay.
[[nodiscard]] bool MoveStageMapMove(float stageX, float stageY);

// The map window's Faraday button: inserts the cup when the beam is on, else confirms and
// removes it; then the Faraday captions and the positions are refreshed.
void StageMapBeamOnOff();

// --- Stored positions ---------------------------------------------------------------------------

// The position list as the stage map sees it. The list window registers itself while it exists;
// the map marks the shown sample's positions and hands a click on a marker back to the list.
class StoredPositionsPort {
 public:
  virtual ~StoredPositionsPort() = default;
  // The shown sample's name, and its stored positions (PosOrder and record) in grid order; none
  // when the list shows no sample.
  virtual std::string ShownSampleName() const = 0;
  virtual const std::vector<std::pair<short, PositionRecord>>& ShownPositions() const = 0;
  // The list's Go to grid row gridRow (from 1) of the shown sample.
  virtual void GoToShownPosition(int gridRow) = 0;
};
// The latest registration is the one asked; unregistering another port changes nothing.
void RegisterStoredPositions(StoredPositionsPort* port);
void UnregisterStoredPositions(StoredPositionsPort* port);
// The map window's repaint, called when the shown sample or its positions may have changed.
void SetStoredPositionsListener(std::function<void()> listener);
void StoredPositionsChanged();

// Pixels between a click and a marker's centre that still hit the marker.
inline constexpr float kStageMapMarkerReach = 6.0f;

struct StageMapMarker {
  int GridRow = 0;     // the position's row in the list's grid, from 1
  short PosOrder = 0;  // the number shown beside the marker
  float X = 0, Y = 0;  // window coordinates of its centre
};

// The markers of the shown sample's stored positions on map CurrentStageMap, for an inner area
// of width x height, placed by the conversion above: none while the check box is off, without a
// map, or without a shown sample; a position outside the map's extents has none. Drawn by
// repaints, so it leaves ErrorFlag alone.
std::vector<StageMapMarker> StageMapMarkers(float width, float height);

// The marker hit by a click at window (x, y): the nearest within kStageMapMarkerReach, the
// first in grid order among equally near ones.
std::optional<StageMapMarker> StageMapMarkerAt(const std::vector<StageMapMarker>& markers, float x,
                                               float y);

// A click on a marker: asks whether to go to that position and, when the operator agrees, goes
// there through the position list's Go. Nothing happens without X and Y stage motors, nor when
// the list has closed or shows another sample by the time the question is answered.
[[nodiscard]] bool MoveStageMapGoToMarker(const StageMapMarker& marker);

}  // namespace tavrin
