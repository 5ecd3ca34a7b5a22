#pragma once
// The main window's read-out rows as the position display writes them: motor names and live
// positions in 8-character columns, and the (hidden) count read-outs.

#include <string>

namespace tavrin {

struct PositionReadout {
  std::string LabelCurrentPositionLabels;
  std::string LabelRealTimePositions;
  std::string LabelCurrentCountLabels;
  std::string LabelRealTimeCountTimes;
  std::string LabelRealTimeCounts;
};

class PositionDisplayPort {
 public:
  virtual ~PositionDisplayPort() = default;
  virtual void ShowPositionReadout(const PositionReadout& readout) = 0;
};

// The main window's rows; a stand-in that remembers the last texts until the GUI registers.
PositionDisplayPort& PositionDisplay();
void SetPositionDisplay(PositionDisplayPort* port);
// The texts last written to the stand-in (what a window would show).
const PositionReadout& LastPositionReadout();

}  // namespace tavrin
