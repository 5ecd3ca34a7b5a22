/*
 * Keeps the move window's model in step with the motor, scaler, crystal and element tables, and
 * turns its target texts into the move table. MoveFormLoad calls MoveSetEnables first, then fills
 * the crystals, elements and present positions. It ends by storing a snapshot in LoadedTargets and
 * LoadedCrystals, which MoveFormHasTypedTargets compares against. Each spectrometer row keeps the
 * operator's text in OwnTarget. Computed marks when Target holds a peak position instead, so that
 * a failed lookup can put the operator's text back.
 */
#include "motion/MoveFormModel.h"

#include <cmath>
#include <stdexcept>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Xray.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"

namespace tavrin {

namespace {

// Motor numbers start at 1, and at() throws std::out_of_range for a number beyond the table.
const MotorEntry& MotorAt(int motor) {
  return Tables().MotorTable.at(static_cast<std::size_t>(motor));
}

std::string IncrementText(float value) {
  return FormatPattern(value, "##.00000");
}

// Row indices are 0-based: spectrometer i is Row(model, i - 1), and at() throws past index 5.
MoveFormSpecRow& Row(MoveFormModel& model, int index) {
  return model.Specs.at(static_cast<std::size_t>(index));
}

// Only a computed target is replaced. Target becomes OwnTarget again, so a typed target survives.
void ForgetComputedTarget(MoveFormSpecRow& row) {
  if (!row.Computed) return;
  row.Target = row.OwnTarget;
  row.Computed = false;
}

void LoadCrystals(MoveFormModel& model, int specs) {
  const InstrumentTables& tables = Tables();
  for (int i = 1; i <= specs; ++i) {
    // Tunable spectrometers follow the fixed ones in the scaler table. With 2 fixed spectrometers,
    // spectrometer 1 uses scaler row 3.
    const short scalerRow = static_cast<short>(Ini().NumberOfFixedSpecs + i);
    const ScalerEntry& scaler = tables.ScalerTable.at(static_cast<std::size_t>(scalerRow));
    MoveFormSpecRow& row = Row(model, i - 1);
    row.Crystals.clear();
    for (int c = 1; c <= scaler.ScalerNumberOfCrystals; ++c)
      row.Crystals.push_back(scaler.ScalerCrystalName.at(static_cast<std::size_t>(c)));
    // The first crystal is the default when neither lookup below finds the crystal in place.
    row.CrystalIndex = row.Crystals.empty() ? -1 : 0;
    short index = MiscGetCrystalIndex(scalerRow, MotorAt(i).MotorCrystal);
    // The crystal in place must show, or "Go" would change it.
    if (index <= 0)
      index = IPOS1(scaler.ScalerNumberOfCrystals, MotorAt(i).MotorCrystal,
                    std::vector<std::string>(scaler.ScalerCrystalName.begin(),
                                             scaler.ScalerCrystalName.end()));
    // The found index is 1-based and is accepted only within the list. Index 2 selects list entry
    // 1.
    if (index > 0 && index <= static_cast<int>(row.Crystals.size())) row.CrystalIndex = index - 1;
    // The crystal box is enabled only when the scaler's flip flag is positive.
    row.CrystalEnabled = scaler.ScalerCrystalFlipFlag > 0;
  }
}

void LoadElements(MoveFormModel& model, int specs) {
  const InstrumentTables& tables = Tables();
  // Both choice lists are filled once, while empty, so later loads leave them as they are.
  if (model.Elements.empty())
    for (std::size_t e = 1; e <= 100; ++e)
      model.Elements.push_back(tables.ElementTable.at(e).ElementDisplaySymbol);
  if (model.Lines.empty())
    for (std::size_t x = 1; x <= 6; ++x) model.Lines.push_back(tables.XraySymbols.at(x));
  for (int i = 1; i <= specs; ++i) {
    MoveFormSpecRow& row = Row(model, i - 1);
    // An empty element box starts with the element the present crystal is meant for.
    if (!Trim(row.Element).empty()) continue;
    // Each lookup that finds nothing leaves the element box empty.
    const short crystal = FindCrystal(MotorAt(i).MotorCrystal);
    if (crystal <= 0) continue;
    const short e =
        FindElement(tables.CrystalTable.at(static_cast<std::size_t>(crystal)).CrystalElement);
    if (e > 0)
      row.Element = tables.ElementTable.at(static_cast<std::size_t>(e)).ElementDisplaySymbol;
  }
}

}  // namespace

std::string MoveFormSpecRow::CrystalText() const {
  // Empty for no choice (-1) or an index outside the list. MoveFormLoadTargets passes this on,
  // meaning "keep the present crystal".
  if (CrystalIndex < 0 || CrystalIndex >= static_cast<int>(Crystals.size())) return {};
  return Crystals[static_cast<std::size_t>(CrystalIndex)];
}

std::string MovePositionText(short motor) {
  const float position = MotorAt(motor).MotorPosition;
  // floor(position + 0.5) rounds to the nearest whole index position: 12.5 gives 13, 12.4 gives
  // 12.
  if (motor == Ini().WMotor) return FormatPattern(std::floor(position + 0.5), "#######0");
  return MiscAutoFormat(position);
}

// The motors' names and present positions as targets (MoveUpdateForm); nothing while a move
// mode other than 0 holds the table.
bool MoveFormLoadPresentPositions(MoveFormModel& model) {
  return Procedure("MoveUpdateForm", [&] {
    if (MoveTable().MoveMode != 0) return;
    const int t = Ini().NumberOfTunableSpecs;
    // Motors 1..t are spectrometers and t+1..m are stage motors. With t = 3, motor 4 fills
    // Stage[0].
    const int m = t + Ini().NumberOfStageMotors;
    for (int i = 1; i <= m; ++i) {
      const std::string& name = MotorAt(i).MotorName;
      const std::string position = MovePositionText(static_cast<short>(i));
      if (i > t) {
        MoveFormStageRow& row = model.Stage.at(static_cast<std::size_t>(i - t - 1));
        row.Name = name;
        row.Target = position;
      } else {
        MoveFormSpecRow& row = Row(model, i - 1);
        row.Name = name;
        row.Target = position;
      }
    }
  });
}

// --- Increment and jog -----------------------------------------------------------------------

void MoveFormInitIncrement(MoveFormModel& model) {
  // Only a zero increment is initialised. X limits of -10000 and 10000 give 20000 / 2000 = 10.
  if (model.Increment == 0.0f) {
    const MotorEntry& x = MotorAt(Ini().XMotor);
    model.Increment = std::fabs(x.MotorHighLimit - x.MotorLowLimit) / 2000.0f;
  }
  model.IncrementText = IncrementText(model.Increment);
}

void MoveFormSpinIncrement(MoveFormModel& model, bool up) {
  // The step is taken from the typed text rather than the stored value, so the operator's typing
  // counts. From 10, up gives 11, and down from 11 gives 9.9.
  const float value = static_cast<float>(NumFromText(model.IncrementText));
  model.Increment = up ? value + value * 0.1f : value - value * 0.1f;
  model.IncrementText = IncrementText(model.Increment);
}

float MoveFormJogStep(MoveFormModel& model, short axis, bool up) {
  model.Increment = static_cast<float>(NumFromText(model.IncrementText));
  const bool reversed = axis == 0 ? Ini().JoyStickXPolarity : Ini().JoyStickYPolarity;
  // A set polarity flips the sign. Up on a reversed axis gives -Increment.
  return (up != reversed) ? model.Increment : -model.Increment;
}

bool MoveFormJog(MoveFormModel& model, short axis, bool up) {
  const float step = MoveFormJogStep(model, axis, up);
  // Axis 0 moves the X motor and any other axis the Y motor; true makes the call wait for the
  // step.
  return MoveMotorIncrement(true, axis == 0 ? Ini().XMotor : Ini().YMotor, step);
}

void MoveFormSetBacklash(MoveFormModel& model, bool stage, bool on) {
  if (stage)
    Ini().StageBacklashFlag = model.StageBacklash = on;
  else
    Ini().SpecBacklashFlag = model.SpectrometerBacklash = on;
}

// --- Enables ---------------------------------------------------------------------------------

void MoveFormApplyEnables(MoveFormModel& model, const MoveEnables& e) {
  model.Machinery = e;
  MoveFormEnables& on = model.Enable;
  const bool allowed = e.MovesAllowed;
  // While moves are allowed and the cup is left alone, BeamOnOff keeps its previous value;
  // otherwise it follows allowed.
  if (!allowed || !e.LeaveFaradayAlone) on.BeamOnOff = allowed;
  on.UpdatePositions = on.JogStage = on.JogSpectrometers = on.Go = on.Stage = on.SpinX = on.SpinY =
      allowed;
  if (!e.StageMapAvailable) on.Stage = false;
  // These controls depend only on a stage being present, not on whether moves are allowed.
  on.SpinIncrement = on.TextIncrement = on.Positions = e.StagePresent;
  if (!e.StagePresent) on.SpinX = on.SpinY = on.JogStage = false;
  // Windows that are not in the program yet leave their buttons disabled rather than silent.
  if (!model.PositionsWindow) on.Positions = false;
  if (!model.StageMapWindow) on.Stage = false;
}

void MoveFormShowFaraday(MoveFormModel& model, const std::string& caption, bool enabled) {
  // Disabling leaves the caption as it was. Enabling only sets the caption, and BeamOnOff stays as
  // MoveFormApplyEnables left it.
  if (!enabled) {
    model.Enable.BeamOnOff = false;
    return;
  }
  model.FaradayCaption = caption;
}

// --- Load and Go -----------------------------------------------------------------------------

bool MoveFormLoad(MoveFormModel& model) {
  return Procedure("MoveLoadMove", [&] {
    const IniSettings& ini = Ini();
    // A failure of the enables ends the load before the model changes.
    if (!MoveSetEnables()) return;

    const int specs = ini.NumberOfTunableSpecs;
    // Rows beyond the instrument's 4 stage motors or 6 spectrometers are disabled.
    for (int i = 0; i < 4; ++i)
      model.Stage.at(static_cast<std::size_t>(i)).Enabled = i + 1 <= ini.NumberOfStageMotors;
    for (int i = 0; i < 6; ++i) Row(model, i).Enabled = i + 1 <= specs;
    model.Enable.StageBacklash = ini.NumberOfStageMotors > 0;
    model.Enable.SpectrometerBacklash = specs > 0;

    LoadCrystals(model, specs);
    LoadElements(model, specs);
    model.StageBacklash = ini.StageBacklashFlag;
    model.SpectrometerBacklash = ini.SpecBacklashFlag;
    // Positions must be in Target before the snapshot below is taken.
    if (!MoveFormLoadPresentPositions(model)) return;
    for (std::size_t i = 0; i < 6; ++i) {
      MoveFormSpecRow& row = model.Specs[i];
      // The loaded texts count as handled, so leaving a box after a load computes nothing.
      row.ElementHandled = row.Element;
      row.LineHandled = row.Line;
      row.OwnTarget = row.Target;
      row.Computed = false;
      // LoadedTargets holds the stage at 0..3 and the spectrometers at 4..9.
      model.LoadedTargets[4 + i] = row.Target;
      model.LoadedCrystals[i] = row.CrystalText();
    }
    for (std::size_t i = 0; i < 4; ++i) model.LoadedTargets[i] = model.Stage[i].Target;
    (void)MoveUpdateFaraday();  // ErrorFlag carries its failure
  });
}

// The comparison is exact text, so "10" against a loaded "10.0" counts as typed.
bool MoveFormHasTypedTargets(const MoveFormModel& model) {
  for (std::size_t i = 0; i < 4; ++i)
    if (model.Stage[i].Target != model.LoadedTargets[i]) return true;
  for (std::size_t i = 0; i < 6; ++i)
    if (model.Specs[i].Target != model.LoadedTargets[4 + i] ||
        model.Specs[i].CrystalText() != model.LoadedCrystals[i])
      return true;
  return false;
}

bool MoveFormLoadTargets(const MoveFormModel& model) {
  return Procedure("MoveGetMotorCrystalText", [&] {
    const IniSettings& ini = Ini();
    // Entries past the instrument's motors, and entry 0, stay 0 or empty.
    std::array<float, 14> targets{};
    std::array<std::string, 14> crystals{};
    const int specs = ini.NumberOfTunableSpecs;
    for (int i = 1; i <= specs + ini.NumberOfStageMotors; ++i) {
      const std::string& text = i > specs
                                    ? model.Stage.at(static_cast<std::size_t>(i - specs - 1)).Target
                                    : model.Specs.at(static_cast<std::size_t>(i - 1)).Target;
      targets.at(static_cast<std::size_t>(i)) = static_cast<float>(NumFromText(text));
    }
    for (int i = 1; i <= specs; ++i) {
      const MoveFormSpecRow& row = model.Specs.at(static_cast<std::size_t>(i - 1));
      // A spectrometer without crystals sends an empty name.
      if (!row.Crystals.empty()) crystals.at(static_cast<std::size_t>(i)) = row.CrystalText();
    }
    (void)MoveLoadTargets(targets, crystals);  // ErrorFlag carries its failure
  });
}

// --- Spectrometer rows -----------------------------------------------------------------------

void MoveFormTargetTyped(MoveFormModel& model, int index, const std::string& text) {
  MoveFormSpecRow& row = Row(model, index);
  row.Target = text;
  // Typing makes the text the operator's own, so a later failed lookup restores it.
  row.OwnTarget = text;
  row.Computed = false;
}

bool MoveFormElementChanged(MoveFormModel& model, int index) {
  MoveFormSpecRow& row = Row(model, index);
  if (row.Element == row.ElementHandled) return false;
  row.ElementHandled = row.Element;
  return true;
}

bool MoveFormLineChanged(MoveFormModel& model, int index) {
  MoveFormSpecRow& row = Row(model, index);
  if (row.Line == row.LineHandled) return false;
  row.LineHandled = row.Line;
  return true;
}

bool MoveFormElementUpdate(MoveFormModel& model, int index) {
  return Procedure("MoveElementUpdate", [&] {
    MoveFormSpecRow& row = Row(model, index);
    const short element = FindElement(row.Element);
    // For an unknown element, a computed target is withdrawn and the line is left alone.
    if (element <= 0) return ForgetComputedTarget(row);
    row.Line = Tables().ElementTable.at(static_cast<std::size_t>(element)).ElementDefaultXray;
    // The default line is marked handled, so it is not reported again as a change.
    row.LineHandled = row.Line;
    // A new line computes the target, as choosing the line would.
    (void)MoveFormXrayUpdate(model, index);  // ErrorFlag carries its failure
  });
}

bool MoveFormXrayUpdate(MoveFormModel& model, int index) {
  return Procedure("MoveXrayUpdate", [&] {
    const short motor = static_cast<short>(index + 1);
    // Row index 0 is motor 1; rows beyond the tunable spectrometers do nothing.
    if (motor > Ini().NumberOfTunableSpecs) return;
    MoveFormSpecRow& row = Row(model, index);
    // Whatever ends the lookup early leaves no position of another line in the box.
    struct Forget {
      MoveFormSpecRow& row;
      bool computed = false;
      ~Forget() {
        if (!computed) ForgetComputedTarget(row);
      }
    } forget{row};
    float position = 0.0f;
    std::string unknown;
    if (!XrayPeakPosition(motor, row.Element, row.Line, row.CrystalText(), position, unknown))
      return;
    const bool inBounds = MiscMotorInBounds(motor, position);
    // An error raised by the bounds check, or a position outside the limits, leaves no computed
    // target.
    if (Run().ErrorFlag || !inBounds) return;
    row.Target = NumTextGeneral(position);
    row.Computed = true;
    forget.computed = true;
  });
}

bool MoveFormCrystalChosen(MoveFormModel& model, int index) {
  MoveFormSpecRow& row = Row(model, index);
  // The conversion is updated first; if that fails, the target is left untouched.
  if (!RealTimeUpdateConversion(static_cast<short>(index + 1), row.CrystalText())) return false;
  // A position computed for the crystal shown before is no target for this one.
  if (row.Computed) return MoveFormXrayUpdate(model, index);
  return true;
}

}  // namespace tavrin
