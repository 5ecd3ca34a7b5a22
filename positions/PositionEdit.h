#pragma once
// The sample editor's contents and operations. The editor window shows a PositionEditModel and
// copies the operator's entries back into it before saving; nothing here touches a widget.

#include <string>
#include <vector>

#include "positions/PositionFile.h"

namespace tavrin {

struct ComboEntry {
  std::string Text;
  short Data = 0;
};

struct PositionEditModel {
  std::string SampleRow, SampleType, SampleNumber;
  std::string Name, Description;
  std::vector<ComboEntry> FiducialSets;
  int FiducialIndex = -1;
  std::string BeamCenter[4];  // X, Y, Z, W
  std::string Magnification;
  std::vector<ComboEntry> Setups;  // ComboSetupNumber's list
  int SetupIndex = -1;             // -1: the text is what counts
  std::string SetupText;
  std::string MultipleSetups;
  std::string FileSetupName, FileSetupNumber;
  std::string TakeOff, KiloVolts, BeamCurrent, BeamSize;
  bool KiloVoltsEnabled = false, BeamCurrentEnabled = false, BeamSizeEnabled = false;
  short ColumnConditionMethod = 0;  // the selected option
  std::string ColumnConditionString;
  // Kept from load to save.
  short MultipleSetupCount = 0;
  std::vector<short> MultipleSetupNumbers;
  PositionSample Sample;  // filled by the save
};

[[nodiscard]] bool PositionEditLoad(const PositionSample& sample, PositionEditModel& model);
[[nodiscard]] bool PositionFiducialSets(std::vector<ComboEntry>& combo);
[[nodiscard]] bool PositionEditGetSetupNumbers(const std::string& fileName,
                                               PositionEditModel& model);
// Browse: the run-database dialog, then its setups.
[[nodiscard]] bool PositionEditBrowse(PositionEditModel& model);
[[nodiscard]] bool PositionEditSave(PositionEditModel& model);
[[nodiscard]] bool PositionCheckSet(short setNumber);

}  // namespace tavrin
