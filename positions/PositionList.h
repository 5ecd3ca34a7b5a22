#pragma once
// The position list: which samples are listed, what the shown sample's labels and grid hold,
// go-to, re-registration and reordering. The list window keeps a PositionListModel, lets these
// operations change it, and shows it; the operations never touch a widget.

#include <functional>
#include <string>
#include <vector>

#include "positions/PositionFile.h"

namespace tavrin {

struct PositionListEntry {
  std::string Text;
  short Row = 0;  // the sample's RowOrder (the list item's data)
};

struct PositionListModel {
  short Type = 0;  // the selected option: 1 standards, 2 unknowns, 3 wavescans, 0 all
  std::vector<PositionListEntry> List;  // kept sorted by text
  int ListIndex = -1;                   // selected entry, -1 none
  std::string NumberOfPositions;
  int GridRow = 0;  // the current (and selection's start) row, 1-based; 0 none
  std::string Conditions, Setups, FileSetups, MultipleSetups;
  std::string SampleRow;
  std::string BeamCenter[4];
  bool SpinEnabled = false;
  bool StageEnabled = true;
  PositionSample Sample;  // the shown sample
  PositionRecord Record;  // the last position fetched for Go
  // The shown sample's positions as stored (PosOrder and the record), one per grid row after
  // the header; the grid shows them through GridText.
  std::vector<std::pair<short, PositionRecord>> Positions;
  int GridRows() const { return static_cast<int>(Positions.size()); }
  // The text of a grid cell as shown: row 1.. GridRows(), column 0..6 (PosOrder, X, Y, Z, W,
  // grain, focus). Made when asked, so a sample with many positions shows at once.
  std::string GridText(int row, int column) const;
  // Called before the operations wait for the operator or let events run, so the window can
  // show the model as it now is.
  std::function<void()> Changed;
};

inline const char* const kPositionGridHeader[7] = {"Row", "X", "Y", "Z", "W", "Grain #", "Focus"};

std::string PositionListText(short type, short number, short fiducialSet, const std::string& name);

[[nodiscard]] bool PositionLoad(PositionListModel& model);
[[nodiscard]] bool PositionLoadType(short type, PositionListModel& model);
[[nodiscard]] bool PositionLoadList(short type, PositionListModel& model);
[[nodiscard]] bool PositionLoadNumberofPositions(short type, PositionListModel& model);
short PositionGetLastType();
[[nodiscard]] bool PositionUpdateOption(short type, PositionListModel& model);
[[nodiscard]] bool PositionGetSampleData(short row, PositionListModel& model);
[[nodiscard]] bool PositionGetPosition(short row, short posOrder, PositionRecord& record);
[[nodiscard]] bool PositionGotoPosition(short row, PositionListModel& model);
[[nodiscard]] bool PositionGotoPosition2(PositionListModel& model);
// The Update button: the question, then every stored coordinate of the selected sample shifted.
[[nodiscard]] bool PositionUpdate(PositionListModel& model);
[[nodiscard]] bool PositionUpdatePositions(PositionListModel& model);
// direction -1 up, +1 down.
[[nodiscard]] bool PositionChangeOrder(int direction, PositionListModel& model);
[[nodiscard]] bool PositionChangeOrder2(short rowOne, short rowTwo);
// After the editor closes: the list refilled, the entry selected again, the sample re-shown.
[[nodiscard]] bool PositionRefreshAfterEdit(int listIndex, short row, PositionListModel& model);

// The shown sample's positions as text: tab-separated (clipboard) or comma-separated with a
// header line (file), "." as the decimal point.
std::string PositionExportText(const PositionListModel& model, bool csv);
// Writes the CSV text to a file (beside-then-rename); false with a message when it fails.
[[nodiscard]] bool PositionExportFile(const PositionListModel& model, const std::string& path);

}  // namespace tavrin
