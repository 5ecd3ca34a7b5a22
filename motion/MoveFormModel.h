#pragma once
// What the move window shows and works out: stage and spectrometer targets, the crystals, the
// element and x-ray line boxes with the peak position they give, the increment, the enables and
// the Faraday caption. The window keeps a MoveFormModel, copies the operator's typing into it,
// lets these operations change it and shows it; the operations never touch a widget.

#include <array>
#include <string>
#include <vector>

#include "motion/Move.h"

namespace tavrin {

struct MoveFormStageRow {
  std::string Name;    // the motor's name (label)
  std::string Target;  // the target box's text
  bool Enabled = true;
};

struct MoveFormSpecRow {
  std::string Name;
  std::string Target;
  std::vector<std::string> Crystals;  // the scaler's crystals, as listed
  int CrystalIndex = -1;              // the chosen one, -1 none
  bool CrystalEnabled = true;         // the spectrometer can change crystals
  std::string Element, Line;          // the element and x-ray line boxes' texts
  bool Enabled = true;                // the instrument has this spectrometer

  // The element and line texts last handled or set by the model: a box left by Tab or the
  // mouse reports its unchanged text again, which must not compute anything.
  std::string ElementHandled, LineHandled;
  // The target as the operator typed it or the load left it, and whether Target now holds a
  // computed x-ray position instead.
  std::string OwnTarget;
  bool Computed = false;

  std::string CrystalText() const;
};

// Which of the window's controls are enabled; the rows carry their own.
struct MoveFormEnables {
  bool Go = true;
  bool UpdatePositions = true;
  bool Positions = true;
  bool Stage = true;
  bool JogStage = true;
  bool JogSpectrometers = true;
  bool BeamOnOff = true;
  bool SpinX = true, SpinY = true;
  bool SpinIncrement = true, TextIncrement = true;
  bool StageBacklash = true, SpectrometerBacklash = true;
};

struct MoveFormModel {
  std::array<MoveFormStageRow, 4> Stage;
  std::array<MoveFormSpecRow, 6> Specs;
  // The choices of every element box (display symbols of elements 1..100) and line box.
  std::vector<std::string> Elements, Lines;
  bool StageBacklash = false, SpectrometerBacklash = false;
  float Increment = 0.0f;
  std::string IncrementText;
  MoveFormEnables Enable;
  std::string FaradayCaption = "Insert Faraday";
  // The machinery's last enables and whether the windows behind "Positions" and "Stage" exist.
  MoveEnables Machinery;
  bool PositionsWindow = false, StageMapWindow = false;
  // The target texts (stage 0..3, then spectrometers) and crystals as the load left them.
  std::array<std::string, 10> LoadedTargets{};
  std::array<std::string, 6> LoadedCrystals{};
};

// A motor's present position as the move windows show it; the W axis at whole index positions.
std::string MovePositionText(short motor);
// The motors' names and present positions into the rows (names and targets), for the move
// window and the position confirmation window alike; nothing while a move mode other than 0
// holds the table. Failures are reported as "MoveUpdateForm".
[[nodiscard]] bool MoveFormLoadPresentPositions(MoveFormModel& model);

// The increment's first value, once: a two-thousandth of the X motor's travel.
void MoveFormInitIncrement(MoveFormModel& model);
// The increment up or down by a tenth of the typed value.
void MoveFormSpinIncrement(MoveFormModel& model, bool up);
// The signed stage step of a jog arrow (axis 0 X, 1 Y) with the joystick's polarity; the
// increment becomes the typed value.
float MoveFormJogStep(MoveFormModel& model, short axis, bool up);
// A jog arrow's step of the X or Y motor, waited for.
[[nodiscard]] bool MoveFormJog(MoveFormModel& model, short axis, bool up);
// A backlash box clicked: the setting follows it.
void MoveFormSetBacklash(MoveFormModel& model, bool stage, bool on);

// The machinery's enables, or whether a window behind a button exists, into Enable.
void MoveFormApplyEnables(MoveFormModel& model, const MoveEnables& enables);
// The cup button's caption, or its disabling when enabled is false.
void MoveFormShowFaraday(MoveFormModel& model, const std::string& caption, bool enabled);

// The present state into the model (MoveLoadMove): enables, crystals, element and line choices,
// the motors' names and positions as targets; the machinery's enables and Faraday caption reach
// the window's port on the way.
[[nodiscard]] bool MoveFormLoad(MoveFormModel& model);
// True when a target text or crystal differs from what the load left.
bool MoveFormHasTypedTargets(const MoveFormModel& model);
// The typed targets and chosen crystals into the move table (MoveGetMotorCrystalText).
[[nodiscard]] bool MoveFormLoadTargets(const MoveFormModel& model);

// The operator typed into spectrometer row index's target box.
void MoveFormTargetTyped(MoveFormModel& model, int index, const std::string& text);
// The operator left or chose text in row index's element (or line) box: true, recording it,
// when it differs from the text last handled.
bool MoveFormElementChanged(MoveFormModel& model, int index);
bool MoveFormLineChanged(MoveFormModel& model, int index);
// A new element: its default line, then the target (MoveElementUpdate).
[[nodiscard]] bool MoveFormElementUpdate(MoveFormModel& model, int index);
// The peak position of the row's element, line and crystal into its target; when there is none,
// the operator's own target again (MoveXrayUpdate).
[[nodiscard]] bool MoveFormXrayUpdate(MoveFormModel& model, int index);
// Another crystal chosen: the conversion updated and a computed target recomputed.
[[nodiscard]] bool MoveFormCrystalChosen(MoveFormModel& model, int index);

}  // namespace tavrin
