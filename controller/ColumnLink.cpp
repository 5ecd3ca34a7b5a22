/*
 * Drives the column control over a serial line. BrevikJEOLOpen makes and opens the line kept in
 * the shared ColumnLinkState. BrevikJEOLStringOutput frames and writes a command, and
 * BrevikJEOLStringInput reads one character at a time, keeping the user interface alive, until a
 * carriage return ends the reply; CheckColumnReply then parses that reply. Every failure path
 * shows a message, drives the Faraday cup in and sets the run's ErrorFlag. Driver line events are
 * drained before each write and on every pass of the reply wait. A lost device closes and drops
 * the line, so later calls report it not open until BrevikJEOLOpen runs again.
 */
#include "controller/ColumnLink.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "config/data/Settings.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

// Serves both as the input procedure's name and as the title of its message boxes.
constexpr const char* kInput = "BrevikJEOLStringInput";
// Longest sleep of the reply wait between looks at the line; events wake it earlier.
constexpr int kReplyPollMs = 10;

std::string Plain(int value) {
  return NumTextGeneral(static_cast<double>(value));
}

bool LinkOpen() {
  // The line counts as open only when a line object exists and reports itself open; after LineLost
  // or a failed open the object is gone.
  return ColumnLink().Port && ColumnLink().Port->IsOpen();
}

// Beam blanked before the operator reads why; the message that follows is the failure whether
// or not the cup went in.
void InsertCup() {
  (void)RealTimeFaraday(FaradayMode::Insert);
}

// A run-time failure of an operation: cup in, the system's text in a critical box.
void RunTimeFailure(const char* procedure, const std::string& text, bool clearBuffers) {
  InsertCup();
  IOMsgBox(text, MB_CRITICAL, procedure);
  if (clearBuffers) (void)BrevikJEOLStringClear();  // best effort after the failure
  Run().ErrorFlag = true;
}

// The run-time failure reports of the operations, with the buffers kept or cleared.
void Failed(const std::string& procedure, const std::exception& e) {
  InsertCup();
  ReportRuntimeErrorLogged(procedure, e);
}
void FailedClearing(const std::string& procedure, const std::exception& e) {
  Failed(procedure, e);
  (void)BrevikJEOLStringClear();  // best effort after the failure
  Run().ErrorFlag = true;
}

// The device has gone (a USB adapter pulled out, the far end of a pseudo-terminal closed):
// nothing more can be said or heard on it.
void LineLost(const std::string& reason) {
  ColumnLinkState& link = ColumnLink();
  const std::string device = link.Device;
  if (link.Port) link.Port->Close();
  // With Port reset, LinkOpen turns false, so the next output or input reports the port not open
  // instead of using the gone device.
  link.Port.reset();
  InsertCup();
  IOMsgBox("The serial port " + device + " of the column control is no longer available (" +
               reason + ")",
           MB_EXCLAMATION, "CommSerialPort");
  Run().ErrorFlag = true;
}

// Raises the error event for what the driver counted since the last look; false when one was
// raised.
bool LineEventsRaised() {
  if (!LinkOpen()) return false;
  bool raised = false;
  // Each counted event goes through the same handler as a live one, which shows its text. raised
  // turns true once ErrorFlag is set, so a caller such as the reply wait gets true and stops at
  // once.
  for (int commEvent : ColumnLink().Port->TakeLineEvents()) {
    CommSerialPortOnComm(commEvent);
    raised = raised || Run().ErrorFlag;
  }
  if (raised) Run().ErrorFlag = true;
  return raised;
}

void InputFailure(const std::string& text, bool clearBuffers) {
  InsertCup();
  IOMsgBox(text, MB_EXCLAMATION, kInput);
  if (clearBuffers) (void)BrevikJEOLStringClear();  // best effort after the failure
  Run().ErrorFlag = true;
}

double Now() {
  // Clock is in days, like MiscNow; the reply wait multiplies differences by 86400 to get seconds.
  return ColumnLink().Clock ? ColumnLink().Clock() : MiscNow();
}

}  // namespace

ColumnLinkState& ColumnLink() {
  static ColumnLinkState state;
  // A function-local static is initialised once, so the reset hook is registered exactly once, on
  // first use of the state.
  static const bool reset = RegisterStateReset(ResetColumnLink);
  (void)reset;
  return state;
}

void ResetColumnLink() {
  ColumnLinkState& link = ColumnLink();
  if (link.Port) link.Port->Close();
  // Assigning a fresh state also drops the device path and any test clock.
  link = ColumnLinkState{};
}

bool ColumnLinkConfigured() {
  const IniSettings& s = Ini();
  // A quantity counts only when it is present and its type is above zero.
  return (s.OperatingVoltagePresent && s.OperatingVoltageType > 0) ||
         (s.BeamCurrentPresent && s.BeamCurrentType > 0) ||
         (s.BeamSizePresent && s.BeamSizeType > 0);
}

std::string ColumnLinkSettingsText() {
  const IniSettings& s = Ini();
  // E.g. Baud 9600, Parity " N ", DataBits 8 and StopBits 1 give "9600,N,8,1"; parity is trimmed
  // and the numbers are formatted through NumTextGeneral.
  return Plain(s.Baud) + "," + Trim(s.Parity) + "," + Plain(s.DataBits) + "," + Plain(s.StopBits);
}

std::string ColumnLinkDevice() {
  const std::string device = Trim(Ini().PortDevice);
  if (!device.empty()) return device;
  // Port is counted from 1: Port 1 gives /dev/ttyS0.
  return "/dev/ttyS" + Plain(Ini().Port - 1);
}

bool BrevikJEOLOpen() {
  return Procedure(
      "BrevikJEOLOpen",
      [] {
        if (!ColumnLinkConfigured()) return;
        IOWriteLog("Initializing Serial Port for Brevik JEOL Column Control...");
        ColumnLinkState& link = ColumnLink();
        // A line left open by an earlier open is closed before a new one replaces it.
        if (link.Port) link.Port->Close();
        link.Port = MakeSerialLine();
        link.Device = ColumnLinkDevice();
        std::string error;
        if (!link.Port->Open(link.Device, ColumnLinkSettingsText(), Ini().HandShaking, error)) {
          // The line is dropped so LinkOpen stays false; no buffers are cleared, since there is no
          // line to clear.
          link.Port.reset();
          return RunTimeFailure("BrevikJEOLOpen", link.Device + ": " + error, false);
        }
        IOWriteLog("Brevik JEOL column control Serial Interface Initialized");

        if (Ini().OperatingVoltagePresent && Ini().OperatingVoltageType == 1) {
          // Mode 1 below waits for the reply, whose data replaces text and is then logged.
          std::string text = "\nACCS";
          if (!BrevikJEOLString(1, text)) return;
          IOWriteLog("JEOL Accelerating Voltage Status: " + text);
        }
      },
      Failed);
}

bool BrevikJEOLClose() {
  return Procedure(
      "BrevikJEOLClose",
      [] {
        if (!ColumnLinkConfigured()) return;
        IOWriteLog("Closing Serial Port for Brevik JEOL Column Control...");
        ColumnLinkState& link = ColumnLink();
        if (link.Port) link.Port->Close();
        link.Port.reset();
      },
      Failed);
}

bool BrevikJEOLString(short mode, std::string& text) {
  return Procedure(
      "BrevikJEOLString",
      [&] {
        // A failed send ends here; any mode other than 1 only sends.
        if (!BrevikJEOLStringOutput(text) || mode != 1) return;
        (void)BrevikJEOLStringInput(text);  // the last step: its failure is this procedure's
      },
      Failed);
}

bool BrevikJEOLStringOutput(std::string& text) {
  return Procedure(
      "BrevikJEOLStringOutput",
      [&] {
        if (Run().DebugMode) IOWriteLog("Brevik (JEOL column control) string output: " + text);
        // Framing comes after the debug log, so the log shows the text as it was passed in.
        text = Trim(text) + "\r";
        if (!LinkOpen())
          return RunTimeFailure("BrevikJEOLStringOutput",
                                "The serial port of the column control is not open", false);
        // A pending line event stops the command before it is written.
        if (LineEventsRaised()) return;
        bool txFull = false;
        std::string error;
        if (!ColumnLink().Port->Write(text, txFull, error)) {
          if (!txFull) return RunTimeFailure("BrevikJEOLStringOutput", error, true);
          // A full transmit buffer is reported through the event handler, giving the same message
          // a driver event would; the buffers are then cleared.
          CommSerialPortOnComm(comEventTxFull);
          (void)BrevikJEOLStringClear();  // best effort after the failure
          Run().ErrorFlag = true;
        }
      },
      FailedClearing);
}

bool BrevikJEOLStringInput(std::string& text) {
  return Procedure(
      kInput,
      [&] {
        text.clear();
        if (!LinkOpen())
          return RunTimeFailure(kInput, "The serial port of the column control is not open", false);
        // A timeout of zero or less waits without limit, until a line event, an abort or the reply
        // ends the wait.
        const double timeout = Ini().ReplyTimeout;
        const double start = Now();
        for (;;) {
          Ui().DoEvents();
          if (Run().ErrorFlag) return;  // an error event, or a failure of what ran meanwhile
          if (LineEventsRaised()) return;
          if (Run().UserAbort) {
            Run().ErrorFlag = true;
            return;
          }
          char c = 0;
          std::string error;
          const SerialLine::Read got = ColumnLink().Port->ReadChar(c, error);
          if (got == SerialLine::Read::Lost) return LineLost(error);
          if (got == SerialLine::Read::Character) {
            if (c == '\r') break;
            text += c;
            // The carriage return is never stored, so up to ColumnReplyMaxLength (32) characters
            // are accepted and the 33rd fails.
            if (text.size() > ColumnReplyMaxLength)
              return InputFailure("Input string is too long", true);
            continue;
          }
          // Nothing yet: sleep until an event arrives or a little time has passed.
          int waitMs = kReplyPollMs;
          if (timeout > 0) {
            // Now is in days. With a timeout of 2 s and 1.9953 s gone, 0.0047 s is left and ceil
            // gives a 5 ms wait; with 0.5 s left, 500 ms is clamped down to 10.
            const double left = timeout - (Now() - start) * 86400.0;
            if (left <= 0)
              return InputFailure("No reply from the column control within" +
                                      NumText(Ini().ReplyTimeout) + " seconds",
                                  true);
            waitMs = std::clamp(static_cast<int>(std::ceil(left * 1000.0)), 1, kReplyPollMs);
          }
          Ui().WaitForEvents(waitMs);
        }

        if (Run().DebugMode) IOWriteLog("Brevik (JEOL column control) string input: " + text);
        const ColumnReply reply = CheckColumnReply(text);
        if (!reply.ok) return InputFailure(reply.message, reply.clearBuffers);
        // Only the data after the status digit is kept.
        text = reply.data;
      },
      FailedClearing);
}

bool BrevikJEOLStringClear() {
  return Procedure(
      "BrevikJEOLStringClear",
      [] {
        if (!LinkOpen()) return;
        SerialLine& port = *ColumnLink().Port;
        port.DiscardOutput();
        char c = 0;
        std::string error;
        // Reading continues until nothing is waiting or the line is lost; either one ends the
        // drain without a message.
        while (port.ReadChar(c, error) == SerialLine::Read::Character) {
        }
      },
      Failed);
}

void CommSerialPortOnComm(int commEvent) {
  RunHandler("CommSerialPortOnComm", [&] {
    const char* text = nullptr;
    switch (commEvent) {
      case comEventBreak:
        text = "Break signal detected";
        break;
      case comEventCTSTO:
        text = "Clear To Send Timeout";
        break;
      case comEventDSRTO:
        text = "Data Set Ready Timeout";
        break;
      case comEventFrame:
        text = "Framing Error";
        break;
      case comEventOverrun:
        text = "Port Overrun";
        break;
      case comEventCDTO:
        text = "Carrier Detect Timeout";
        break;
      case comEventRxOver:
        text = "Receive Buffer Overflow";
        break;
      case comEventRxParity:
        text = "Parity Error";
        break;
      case comEventTxFull:
        text = "Transmit Buffer Full";
        break;
      default:
        // Codes not listed return here with no message and leave ErrorFlag untouched.
        return;
    }
    IOMsgBox(text, MB_EXCLAMATION, "CommSerialPort");
    Run().ErrorFlag = true;
  });
}

ColumnReply CheckColumnReply(const std::string& line) {
  ColumnReply reply;
  if (line.empty()) {
    reply.message = "Input string is zero length";
    reply.clearBuffers = true;
    return reply;
  }
  if (line[0] != '!') {
    reply.message = "Bang (!) was not returned as first character in input string";
    reply.clearBuffers = true;
    return reply;
  }
  // substr(1, 1) on a one-character line gives an empty digit, so "!" alone falls to the
  // unknown-code message with an empty code.
  const std::string digit = line.substr(1, 1);
  // E.g. "!0 1500 " gives digit "0" and data "1500".
  const std::string data = line.size() > 2 ? Trim(line.substr(2)) : std::string();
  if (digit == "0") {
    reply.ok = true;
    reply.data = data;
  } else if (digit == "3") {
    reply.message = "Format error (a nonexistent command was specified)";
  } else if (digit == "4") {
    reply.message = "Argument error (an uninterpretable argument was specified)";
  } else if (digit == "5") {
    reply.message = "Command execution impossible (busy for other command execution)";
  } else if (digit == "6") {
    reply.message =
        "Command execution impossible (mismatch in interpretation of the entered command)";
  } else {
    reply.message = "Unknown error from Brevik serial port (error code was " + digit + ")";
  }
  return reply;
}

}  // namespace tavrin
