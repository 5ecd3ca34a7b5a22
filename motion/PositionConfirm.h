#pragma once
// The position confirmation window as the calibration code sees it. The window registers
// itself; without one (tests of the logic, runs without a desktop) the fill only refreshes the
// crystals and the loaded positions stand unconfirmed-but-unchanged.

#include <array>
#include <string>
#include <vector>

namespace tavrin {

// What MoveLoad puts into the window's controls, apart from names and positions.
struct PositionConfirmFill {
  std::array<bool, 4> StageEnabled{};    // TextStageTargetPos(0..3)
  std::array<bool, 6> SpecEnabled{};     // TextSpecTargetPos(0..5)
  std::array<bool, 6> CrystalEnabled{};  // ComboSpecCrystalPos(0..5)
  // Present spectrometers only: their lists are refilled and the entry selected (0-based).
  std::array<bool, 6> CrystalRefill{};
  std::array<std::vector<std::string>, 6> CrystalLists;
  std::array<int, 6> CrystalSelected{};
};

// What the operator left in the window.
struct PositionConfirmEntries {
  std::array<std::string, 4> StageTexts;
  std::array<std::string, 6> SpecTexts;
  std::array<std::string, 6> Crystals;  // the selected entry; empty when the list is empty
};

class PositionConfirmPort {
 public:
  virtual ~PositionConfirmPort() = default;
  // Fills the controls (the window is created hidden when it does not exist yet) and makes
  // "OK" the default button.
  virtual void FillPositionConfirm(const PositionConfirmFill& fill) = 0;
  // Motor names and present positions into the window (MoveUpdateForm); ErrorFlag on failure.
  virtual void UpdatePositionConfirmNames() = 0;
  virtual PositionConfirmEntries ReadPositionConfirm() = 0;
  // Shows the window modally; true when the operator confirmed with "OK".
  virtual bool ShowPositionConfirm() = 0;
};

// Null until a window registers.
PositionConfirmPort* PositionConfirm();
void SetPositionConfirmPort(PositionConfirmPort* port);

}  // namespace tavrin
