#pragma once
// The serial column-control link of the motion-controller interface: commands are sent as
// carriage-return framed lines, the column answers "!" + status digit + reply data.
//
// Every procedure clears ErrorFlag on entry and sets it on failure after its own message.

#include <memory>
#include <string>

#include "controller/SerialLine.h"

namespace tavrin {

struct ColumnLinkState {
  std::unique_ptr<SerialLine> Port;  // the open line; null while closed
  std::string Device;                // the device path it was opened on
  // The clock the reply time-out is measured on, in days (MiscNow); tests put their own.
  double (*Clock)() = nullptr;
};

ColumnLinkState& ColumnLink();
// Closes the line and forgets it.
void ResetColumnLink();

// True when a column quantity (voltage, current or beam size) is read over the serial link;
// only then is the line opened and closed.
bool ColumnLinkConfigured();
// "9600,N,8,1" from the [Serial] settings.
std::string ColumnLinkSettingsText();
// The device the [Serial] settings name: PortDevice when given, else /dev/ttyS(Port - 1).
std::string ColumnLinkDevice();

// Opens the line at interface start-up and asks the column for its accelerating voltage.
[[nodiscard]] bool BrevikJEOLOpen();
// Closes the line at interface shut-down.
[[nodiscard]] bool BrevikJEOLClose();

// Sends text; with mode 1 also waits for the reply, and text becomes its data.
[[nodiscard]] bool BrevikJEOLString(short mode, std::string& text);
// Sends text trimmed and followed by a carriage return; text becomes the line as sent.
[[nodiscard]] bool BrevikJEOLStringOutput(std::string& text);
// Waits for one reply line and checks it; text becomes the reply data.
[[nodiscard]] bool BrevikJEOLStringInput(std::string& text);
// Throws away what waits to be sent and what has been received.
[[nodiscard]] bool BrevikJEOLStringClear();

// The serial line's error event: shows the event's text and sets ErrorFlag.
void CommSerialPortOnComm(int commEvent);

// The reply line, checked. Pure, so that it can be tried on any input.
struct ColumnReply {
  bool ok = false;
  std::string data;     // the reply data when ok
  std::string message;  // why not, when not ok
  bool clearBuffers = false;
};
// A reply line without its carriage return.
ColumnReply CheckColumnReply(const std::string& line);
// Longest reply line accepted before its carriage return.
inline constexpr std::size_t ColumnReplyMaxLength = 32;

}  // namespace tavrin
