#pragma once
// The scripting interface's logic, without the bus: argument checks, refusals and their error
// names, one log line per request and per refusal, the published properties and the end of
// moves. The bus side (AutomationBus) only translates; tests drive this class directly.
//
// Every move goes through the move machinery as the windows' own buttons do. A request is
// refused while a move runs, while the operator drives the joystick or has typed targets in the
// move window, and before start-up (with the position confirmation) has finished.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "realtime/PositionDisplay.h"
#include "shell/UiServices.h"

namespace tavrin {

class MoveStart;

inline constexpr const char* kAutomationBusyError = "org.kalvoran.Tavrin.Error.Busy";
inline constexpr const char* kAutomationOutOfLimitsError = "org.kalvoran.Tavrin.Error.OutOfLimits";
inline constexpr const char* kAutomationUnknownMotorError =
    "org.kalvoran.Tavrin.Error.UnknownMotor";
inline constexpr const char* kAutomationNotReadyError = "org.kalvoran.Tavrin.Error.NotReady";
inline constexpr const char* kAutomationNoXrayDataError = "org.kalvoran.Tavrin.Error.NoXrayData";
// The bus's own names for a bad argument and for a failure of the instrument.
inline constexpr const char* kAutomationInvalidArgsError = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr const char* kAutomationFailedError = "org.freedesktop.DBus.Error.Failed";

// What became of a request: accepted (no error), or refused with an error name and the
// program's message.
struct AutomationReply {
  std::string Error;
  std::string Message;
  double Target = 0.0;  // MoveToXray: the peak position moved to
  bool Accepted() const { return Error.empty(); }
};

// The published properties.
struct AutomationState {
  std::vector<std::string> MotorNames;  // spectrometers first, then the stage motors
  std::vector<double> Positions;        // as the position timer last read them
  std::vector<std::string> Crystals;    // per tunable spectrometer
  bool MoveRunning = false;
  bool BeamBlanked = false;
  bool operator==(const AutomationState&) const = default;
};

class Automation : private UiServices, private PositionDisplayPort {
 public:
  // Puts itself between the program and its UI services and position display, to learn the
  // messages shown and every position-timer read-out; the destructor takes itself out again.
  Automation();
  ~Automation() override;
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  // True once start-up and the position confirmation have finished (set by the program).
  std::function<bool()> Ready;
  // Names of the properties that changed (at most once per position-timer read-out for the
  // positions).
  std::function<void(const std::vector<std::string>& names)> PropertiesChanged;
  // A move of this program has ended.
  std::function<void(bool succeeded, const std::string& message)> MoveFinished;

  // client names the bus client in the log lines.
  AutomationReply MoveTo(const std::map<std::string, double>& targets, const std::string& client);
  // MoveTo with its targets entry by entry, as a bus dictionary gives them: a name given twice
  // is refused as two names of one motor are.
  AutomationReply MoveToEntries(const std::vector<std::pair<std::string, double>>& entries,
                                const std::string& client);
  AutomationReply MoveToXray(const std::string& spectrometer, const std::string& element,
                             const std::string& line, const std::string& crystal,
                             const std::string& client);
  AutomationReply Stop(const std::string& client);
  AutomationReply Park(const std::string& group, const std::string& client);
  AutomationReply GoToPosition(int row, int positionNumber, const std::string& client);

  AutomationState State() const;
  bool MoveRunning() const;
  // Announces changed properties and the end of a move; run after every read-out and request.
  void Poll();

 private:
  // UiServices: everything goes to the program's own services, except that while a request is
  // handled a warning with only an OK button (a refusal) is taken as the request's answer
  // instead of being shown. Failures are shown as usual, and remembered.
  int MsgBox(const std::string& text, int style, const std::string& title) override;
  bool InputBox(const std::string& prompt, const std::string& title, std::string& value) override;
  void Beep() override;
  void SetBusyPointer(bool busy) override;
  bool CanAskOperator() const override;
  void DoEvents() override;
  void WaitForEvents(int maxMs) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;
  bool FontDialog(FontChoice& font) override;
  void ShowHelp(const std::string& helpFile, int context) override;
  long long StartProcess(const std::string& program, const std::vector<std::string>& args,
                         std::string& error) override;
  [[noreturn]] void EndProgram(int exitCode) override;

  // PositionDisplayPort
  void ShowPositionReadout(const PositionReadout& readout) override;

  class Request;
  // The refusal every moving request shares (not ready, busy); empty error when none.
  AutomationReply Refusal() const;
  // Starts the loaded move table after the limit test.
  AutomationReply StartLoadedMove(Request& request, MoveStart& start);

  UiServices* ui_;
  PositionDisplayPort* display_;
  Request* request_ = nullptr;         // the request being handled
  std::string lastFailure_;            // the last failure message shown since a move started
  std::vector<double> readPositions_;  // as the position timer last read them
  AutomationState published_;
  bool publishedOnce_ = false;
  unsigned endsSeen_ = 0;
  bool polling_ = false;
};

}  // namespace tavrin
