#pragma once
// The stage map's state and logic: which map is shown, the conversions between the window's
// inner area and stage coordinates, and the click that moves the stage. The window
// (positions/windows/FormSTAGEMAP) draws and forwards its events here.

#include <map>
#include <string>

namespace tavrin {

struct StageMapState {
  short CurrentStageMap = 1;  // the shown map, from 1; kept for the whole run
  // Window coordinates of the last drawn position marker; (0, 0): none drawn yet.
  float StageMapMarkerX = 0;
  float StageMapMarkerY = 0;
  // Picture files whose fault has been reported, each with the size and modification time it
  // had then: the window is reloaded hidden after every close, and a fault is news only once.
  std::map<std::string, std::string> ReportedPictures;
};
StageMapState& StageMap();
void StageMapReset();

// True when map CurrentStageMap is configured.
bool StageMapConfigured();

// direction 1: window (windowX, windowY) to stage (stageX, stageY); any other value: stage to
// window. width and height are the window's inner area at this moment. A window without area
// converts nothing.
void MoveStageMapConvert(short direction, float width, float height, float& windowX, float& windowY,
                         float& stageX, float& stageY);

// The inner height that gives an inner area of innerWidth the proportions of map
// CurrentStageMap (the area the conversions use); 0 without a configured map.
int StageMapInnerHeight(int innerWidth);

// True the first time in the run that a fault of the picture file is to be reported, and again
// once the file has changed on disk (its size or modification time); records the report.
bool StageMapFirstPictureReport(const std::string& file);

// True when the instrument has the X and Y stage motors that the map stands for.
bool StageMapHasStage();

// Starts a move of the X and Y stage motors to a clicked point; Z and W stay.
void MoveStageMapMove(float stageX, float stageY);

// The map window's Faraday button: inserts the cup when the beam is on, else confirms and
// removes it; then the Faraday captions and the positions are refreshed.
void StageMapBeamOnOff();

}  // namespace tavrin
