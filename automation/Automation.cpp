#include "automation/Automation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "joystick/JoyForm.h"
#include "motion/Move.h"
#include "motion/Xray.h"
#include "positions/PositionFile.h"
#include "positions/PositionList.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeCommon.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/RunState.h"
#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

const char* const kStickBusyText =
    "The operator is driving the stage with the joystick. Let the stick go before starting a move.";
const char* const kTypingBusyText =
    "The operator has typed targets in the move window. Send them with Go or close the window "
    "before starting a move.";
const char* const kNotReadyText =
    "Tavrin is still starting (the interface and the confirmation of the positions).";
const char* const kRequestBusyText = "Another request is being handled.";

std::string Key(const std::string& name) {
  return ToUpper(Trim(name));
}

// How much of a text from a client (a name, a group, the client's own name) goes into a log
// line or a message: a text of any length costs the log window and the reply no more than this.
constexpr std::size_t kEchoCharacters = 64;
// How many targets of a MoveTo its log line lists (as many as there can be motors).
constexpr std::size_t kListedTargets = 14;

std::string Echo(const std::string& text) {
  return Utf8Shortened(text, kEchoCharacters);
}

// Motor 1.. by name, without letter case and blanks around it; 0 when none has it. A name
// longer than every motor's is nobody's, and is not compared at all.
short MotorNamed(const std::string& name) {
  const std::string trimmed = Trim(name);
  std::size_t longest = 0;
  for (short m = 1; m <= rt::MotorCount(); ++m)
    longest = std::max(longest, Trim(rt::Motor(m).MotorName).size());
  if (trimmed.size() > longest) return 0;
  const std::string key = ToUpper(trimmed);
  for (short m = 1; m <= rt::MotorCount(); ++m)
    if (Key(rt::Motor(m).MotorName) == key) return m;
  return 0;
}

std::string UnknownMotorText(const std::string& name) {
  return "There is no motor " + Echo(name) + " in MOTORS.DAT";
}

// The refusal of targets that name one motor twice (in other letter case, with other blanks, or
// the very same name from a bus dictionary), which would leave it to chance which one counts;
// empty when none does.
std::string NamedTwiceText(const std::vector<std::string>& names) {
  std::map<short, std::string> seen;
  for (const std::string& name : names) {
    const short m = MotorNamed(name);
    if (m == 0) continue;
    const auto [first, added] = seen.emplace(m, name);
    if (!added)
      return "Motor " + rt::Motor(m).MotorName + " is named twice (" + Echo(first->second) +
             " and " + Echo(name) + "); name each motor once.";
  }
  return {};
}

std::vector<std::string> NamesOf(const std::map<std::string, double>& targets) {
  std::vector<std::string> names;
  for (const auto& entry : targets) names.push_back(entry.first);
  return names;
}

// "MoveTo X 20000, Y 30000", the names echoed, the targets beyond the first few counted.
template <class Targets>
std::string MoveToText(const Targets& targets) {
  std::string what = "MoveTo";
  std::size_t listed = 0;
  for (const auto& [name, target] : targets) {
    if (listed == kListedTargets) {
      what += ", and " + Trim(NumText(static_cast<double>(targets.size() - listed))) + " more";
      break;
    }
    what += (listed++ > 0 ? ", " : " ") + Echo(name) + " " + Trim(NumText(target));
  }
  return what;
}

std::string MoveToXrayText(const std::string& spectrometer, const std::string& element,
                           const std::string& line, const std::string& crystal) {
  return "MoveToXray " + Echo(spectrometer) + " " + Echo(element) + " " + Echo(line) +
         (crystal.empty() ? std::string() : " " + Echo(crystal));
}

std::string NoXrayDataText(const std::string& element, const std::string& line,
                           const std::string& crystal) {
  return "No x-ray data for " + Echo(element) + " " + Echo(line) + " on " + crystal;
}

std::array<float, 14> PresentTargets() {
  std::array<float, 14> targets{};
  for (short m = 1; m <= rt::MotorCount(); ++m) rt::At(targets, m) = rt::Motor(m).MotorPosition;
  return targets;
}

std::string EndText(MoveEnd how) {
  switch (how) {
    case MoveEnd::Completed:
      return "The move has ended.";
    case MoveEnd::Cancelled:
      return "The move was cancelled.";
    case MoveEnd::Stopped:
      return "The move was stopped.";
    case MoveEnd::Failed:
      break;
  }
  return "The move failed.";
}

}  // namespace

// One request: its log line, the warning a procedure gave instead of showing it, and the
// refusal's log line.
class Automation::Request {
 public:
  Request(Automation& owner, const std::string& what, const std::string& client)
      : owner_(owner), what_(what), outer_(owner.request_) {
    IOWriteLog("Automation: " + what + " asked by " + Echo(client));
    if (!outer_) owner_.request_ = this;
  }
  ~Request() {
    if (!outer_) owner_.request_ = nullptr;
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // A request that arrives while another is handled (a message box of the first lets events
  // run) is refused.
  bool Nested() const { return outer_ != nullptr; }
  AutomationReply Refuse(const char* error, const std::string& message) {
    IOWriteLog("Automation: " + what_ + " refused: " + message);
    return {error, message};
  }
  // The refusal of a procedure that failed: its warning's text, else the failure shown.
  AutomationReply Failed(const char* error, const std::string& fallback) {
    std::string text = warning_.empty() ? owner_.lastFailure_ : warning_;
    if (text.empty()) text = fallback;
    return Refuse(error, text);
  }
  std::string warning_;

 private:
  Automation& owner_;
  std::string what_;
  Request* outer_;
};

Automation::Automation() : ui_(&tavrin::Ui()), display_(&PositionDisplay()) {
  SetUi(this);
  SetPositionDisplay(this);
  endsSeen_ = MoveTable().MoveEndCount;
}

Automation::~Automation() {
  SetPositionDisplay(display_);
  SetUi(ui_);
}

// --- UI services -----------------------------------------------------------------------------

int Automation::MsgBox(const std::string& text, int style, const std::string& title) {
  const int icon = style & 0x70;
  const bool okOnly = (style & 0x0F) == MB_OK;
  if (request_ && okOnly && icon == MB_EXCLAMATION) {
    if (request_->warning_.empty()) request_->warning_ = text;
    return IDOK;
  }
  if (icon == MB_CRITICAL || icon == MB_EXCLAMATION) lastFailure_ = text;
  return ui_->MsgBox(text, style, title);
}
bool Automation::InputBox(const std::string& prompt, const std::string& title, std::string& value) {
  return ui_->InputBox(prompt, title, value);
}
void Automation::Beep() {
  ui_->Beep();
}
void Automation::SetBusyPointer(bool busy) {
  ui_->SetBusyPointer(busy);
}
bool Automation::CanAskOperator() const {
  return ui_->CanAskOperator();
}
void Automation::DoEvents() {
  ui_->DoEvents();
}
void Automation::WaitForEvents(int maxMs) {
  ui_->WaitForEvents(maxMs);
}
FileDialogResult Automation::FileDialog(const FileDialogRequest& request) {
  return ui_->FileDialog(request);
}
bool Automation::FontDialog(FontChoice& font) {
  return ui_->FontDialog(font);
}
void Automation::ShowHelp(const std::string& helpFile, int context) {
  ui_->ShowHelp(helpFile, context);
}
long long Automation::StartProcess(const std::string& program, const std::vector<std::string>& args,
                                   std::string& error) {
  return ui_->StartProcess(program, args, error);
}
void Automation::EndProgram(int exitCode) {
  ui_->EndProgram(exitCode);
  // EndProgram never returns; a replaced UI service that did would be a fault.
  std::abort();
}

void Automation::ShowPositionReadout(const PositionReadout& readout) {
  display_->ShowPositionReadout(readout);
  readPositions_.clear();
  for (short m = 1; m <= rt::MotorCount(); ++m)
    readPositions_.push_back(rt::Motor(m).MotorPosition);
  Poll();
}

// --- State -----------------------------------------------------------------------------------

AutomationState Automation::State() const {
  AutomationState s;
  for (short m = 1; m <= rt::MotorCount(); ++m) {
    s.MotorNames.push_back(rt::Motor(m).MotorName);
    s.Positions.push_back(rt::Motor(m).MotorPosition);
  }
  // The positions of the position timer's last read-out, not those a request read meanwhile:
  // the positions change for scripts at most at the timer's rate.
  if (readPositions_.size() == s.Positions.size()) s.Positions = readPositions_;
  for (short m = 1; m <= Ini().NumberOfTunableSpecs; ++m)
    s.Crystals.push_back(rt::Motor(m).MotorCrystal);
  s.MoveRunning = Run().MoveRunning;
  s.BeamBlanked = !Run().BeamOn;
  return s;
}

bool Automation::MoveRunning() const {
  return Run().MoveRunning;
}

void Automation::Poll() {
  // A listener that lets events run must not see the same change twice.
  if (polling_) return;
  polling_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{polling_};
  const AutomationState now = State();
  std::vector<std::string> changed;
  const bool all = !publishedOnce_;
  if (all || now.MotorNames != published_.MotorNames) changed.push_back("MotorNames");
  if (all || now.Positions != published_.Positions) changed.push_back("Positions");
  if (all || now.Crystals != published_.Crystals) changed.push_back("Crystals");
  if (all || now.MoveRunning != published_.MoveRunning) changed.push_back("MoveRunning");
  if (all || now.BeamBlanked != published_.BeamBlanked) changed.push_back("BeamBlanked");
  published_ = now;
  publishedOnce_ = true;
  if (!changed.empty() && !all && PropertiesChanged) PropertiesChanged(changed);
  const MoveTableState& table = MoveTable();
  if (table.MoveEndCount != endsSeen_ && !Run().MoveRunning) {
    endsSeen_ = table.MoveEndCount;
    const bool succeeded = table.MoveLastEnd == MoveEnd::Completed;
    std::string message = EndText(table.MoveLastEnd);
    if (table.MoveLastEnd == MoveEnd::Failed && !lastFailure_.empty())
      message += " " + lastFailure_;
    if (MoveFinished) MoveFinished(succeeded, message);
  }
}

// --- Requests --------------------------------------------------------------------------------

AutomationReply Automation::Refusal() const {
  if (Ready && !Ready()) return {kAutomationNotReadyError, kNotReadyText};
  if (MoveBusy()) return {kAutomationBusyError, kMoveBusyText};
  if (JoyFormStickDriving()) return {kAutomationBusyError, kStickBusyText};
  if (MoveTargetsBeingTyped()) return {kAutomationBusyError, kTypingBusyText};
  return {};
}

AutomationReply Automation::StartLoadedMove(Request& request, MoveStart& start) {
  const std::string fault = MoveTableLimitFault();
  if (!fault.empty()) return request.Refuse(kAutomationOutOfLimitsError, fault);
  lastFailure_.clear();
  const unsigned ends = MoveTable().MoveEndCount;
  if (!MoveStartMove(start, 0)) {
    // A stop or an abort while the start waited: the caller hears how it ended.
    if (MoveTable().MoveEndCount != ends)
      return request.Refuse(kAutomationFailedError, EndText(MoveTable().MoveLastEnd));
    return request.Failed(kAutomationFailedError, "The move did not start.");
  }
  Poll();
  return {};
}

AutomationReply Automation::MoveTo(const std::map<std::string, double>& targets,
                                   const std::string& client) {
  Request request(*this, MoveToText(targets), client);
  if (request.Nested()) return request.Refuse(kAutomationBusyError, kRequestBusyText);
  AutomationReply refused = Refusal();
  if (!refused.Accepted()) return request.Refuse(refused.Error.c_str(), refused.Message);
  // Refusal() has found no move and no start under way: this start is held.
  MoveStart start("Automation", true);
  if (targets.empty())
    return request.Refuse(kAutomationInvalidArgsError, "No motor and target were given.");
  if (const std::string twice = NamedTwiceText(NamesOf(targets)); !twice.empty())
    return request.Refuse(kAutomationInvalidArgsError, twice);
  std::array<float, 14> present = PresentTargets();
  for (const auto& [name, target] : targets) {
    const short m = MotorNamed(name);
    if (m == 0) return request.Refuse(kAutomationUnknownMotorError, UnknownMotorText(name));
    // A double beyond single precision is no target inside any limit.
    const float value = std::fabs(target) < 3.0e38 ? static_cast<float>(target) : NAN;
    if (!std::isfinite(value) || value < rt::Motor(m).MotorLowLimit ||
        value > rt::Motor(m).MotorHighLimit)
      return request.Refuse(kAutomationOutOfLimitsError,
                            RealTimeOutOfLimitsText(m, static_cast<float>(target)));
    rt::At(present, m) = value;
  }
  if (!MoveLoadTargets(present, {}))
    return request.Failed(kAutomationFailedError, "The targets were not loaded.");
  return StartLoadedMove(request, start);
}

AutomationReply Automation::MoveToEntries(
    const std::vector<std::pair<std::string, double>>& entries, const std::string& client) {
  const std::map<std::string, double> targets(entries.begin(), entries.end());
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  const std::string twice = targets.size() == entries.size() ? "" : NamedTwiceText(names);
  // A name of no motor given twice is refused as unknown by MoveTo.
  if (twice.empty()) return MoveTo(targets, client);
  Request request(*this, MoveToText(entries), client);
  return request.Refuse(kAutomationInvalidArgsError, twice);
}

AutomationReply Automation::MoveToXray(const std::string& spectrometer, const std::string& element,
                                       const std::string& line, const std::string& crystal,
                                       const std::string& client) {
  Request request(*this, MoveToXrayText(spectrometer, element, line, crystal), client);
  if (request.Nested()) return request.Refuse(kAutomationBusyError, kRequestBusyText);
  AutomationReply refused = Refusal();
  if (!refused.Accepted()) return request.Refuse(refused.Error.c_str(), refused.Message);
  // Refusal() has found no move and no start under way: this start is held.
  MoveStart start("Automation", true);
  const short m = MotorNamed(spectrometer);
  if (m == 0 || m > Ini().NumberOfTunableSpecs)
    return request.Refuse(kAutomationUnknownMotorError, "There is no tunable spectrometer " +
                                                            Echo(spectrometer) + " in MOTORS.DAT");
  const short row = static_cast<short>(Ini().NumberOfFixedSpecs + m);
  const std::string present = rt::Motor(m).MotorCrystal;
  std::string chosen = present;
  if (!Trim(crystal).empty()) {
    const short index = MiscGetCrystalIndex(row, Trim(crystal));
    if (index <= 0)
      return request.Refuse(
          kAutomationInvalidArgsError,
          "Crystal " + Echo(crystal) + " is not on spectrometer " + rt::Motor(m).MotorName);
    chosen = rt::Scaler(row).ScalerCrystalName.at(static_cast<std::size_t>(index));
  }
  const bool change = Key(chosen) != Key(present);
  // The move window offers no other crystal on a spectrometer that cannot flip.
  if (change && rt::Scaler(row).ScalerCrystalFlipFlag <= 0)
    return request.Refuse(kAutomationInvalidArgsError,
                          "Crystal flipping is not available on spectrometer " + NumText(m) + ".");
  // As choosing the crystal in the move window does; put back when the move does not start.
  bool conversionChanged = false;
  struct Restore {
    bool& changed;
    short motor;
    std::string crystal;
    ~Restore() {
      // Best effort on the way out: a refusal has shown its message, and the answer is sent.
      if (changed) (void)RealTimeUpdateConversion(motor, crystal);
    }
  } restore{conversionChanged, m, present};
  if (change) {
    if (!RealTimeUpdateConversion(m, chosen))
      return request.Failed(kAutomationFailedError, "The crystal was refused.");
    conversionChanged = true;
  }
  float position = 0.0f;
  std::string unknown;
  // Echoed, they name no element or line (the tables' names are far shorter) and their refusal
  // repeats only what is echoed.
  if (!XrayPeakPosition(m, Echo(element), Echo(line), chosen, position, unknown))
    return request.Failed(kAutomationNoXrayDataError,
                          unknown.empty() ? NoXrayDataText(element, line, chosen) : unknown);
  if (!std::isfinite(position) || !MiscMotorInBounds(m, position))
    return request.Refuse(kAutomationOutOfLimitsError, RealTimeOutOfLimitsText(m, position));
  std::array<float, 14> targets = PresentTargets();
  rt::At(targets, m) = position;
  std::array<std::string, 14> crystals{};
  rt::At(crystals, m) = chosen;
  if (!MoveLoadTargets(targets, crystals))
    return request.Failed(kAutomationFailedError, "The targets were not loaded.");
  AutomationReply reply = StartLoadedMove(request, start);
  if (!reply.Accepted()) return reply;
  conversionChanged = false;
  reply.Target = position;
  return reply;
}

AutomationReply Automation::Stop(const std::string& client) {
  Request request(*this, "Stop", client);
  if (Ready && !Ready()) return request.Refuse(kAutomationNotReadyError, kNotReadyText);
  if (!MoveStopAll()) return request.Failed(kAutomationFailedError, "The motors did not stop.");
  Poll();
  return {};
}

AutomationReply Automation::Park(const std::string& group, const std::string& client) {
  Request request(*this, "Park " + Echo(group), client);
  if (request.Nested()) return request.Refuse(kAutomationBusyError, kRequestBusyText);
  short which = 0;
  if (group == "spectrometers") which = 1;
  if (group == "stage") which = 2;
  if (which == 0)
    return request.Refuse(
        kAutomationInvalidArgsError,
        "Park takes \"stage\" or \"spectrometers\", not \"" + Echo(group) + "\".");
  AutomationReply refused = Refusal();
  if (!refused.Accepted()) return request.Refuse(refused.Error.c_str(), refused.Message);
  // Refusal() has found no move and no start under way: this start is held.
  MoveStart start("Automation", true);
  if (!MoveLoadPark(which))
    return request.Failed(kAutomationFailedError, "The park was not loaded.");
  return StartLoadedMove(request, start);
}

AutomationReply Automation::GoToPosition(int row, int positionNumber, const std::string& client) {
  Request request(
      *this, "GoToPosition sample row " + NumText(row) + " position " + NumText(positionNumber),
      client);
  if (request.Nested()) return request.Refuse(kAutomationBusyError, kRequestBusyText);
  if (row < 1 || row > SHRT_MAX || positionNumber < 1 || positionNumber > SHRT_MAX)
    return request.Refuse(
        kAutomationInvalidArgsError,
        "Sample rows and position numbers run from 1 to " + NumText(SHRT_MAX) + ".");
  AutomationReply refused = Refusal();
  if (!refused.Accepted()) return request.Refuse(refused.Error.c_str(), refused.Message);
  // Refusal() has found no move and no start under way: this start is held.
  MoveStart start("Automation", true);
  if (Ini().NumberOfStageMotors < 1)
    return request.Refuse(kAutomationUnknownMotorError, "There are no stage motors in MOTORS.DAT");
  PositionRecord record;
  if (!PositionGetPosition(static_cast<short>(row), static_cast<short>(positionNumber), record))
    return request.Failed(kAutomationInvalidArgsError, "The position was not found.");
  if (!MoveLoadCurrent())
    return request.Failed(kAutomationFailedError, "The positions were not read.");
  if (!MoveLoadStage({0.0f, record.X, record.Y, record.Z, record.W}))
    return request.Failed(kAutomationFailedError, "The targets were not loaded.");
  return StartLoadedMove(request, start);
}

}  // namespace tavrin
