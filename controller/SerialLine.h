#pragma once
// A serial line as the column-control link uses it: opened from a settings text, read one
// character at a time without blocking, written a line at a time, and asked for the line
// errors the driver has counted since the last question.

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin {

// Line-error codes of the serial-port event, and the texts shown for them.
enum SerialLineEvent : int {
  comEventBreak = 1001,
  comEventCTSTO = 1002,
  comEventDSRTO = 1003,
  comEventFrame = 1004,
  comEventOverrun = 1006,
  comEventCDTO = 1007,
  comEventRxOver = 1008,
  comEventRxParity = 1009,
  comEventTxFull = 1010,
};

// Input and output buffer sizes of the line, in characters.
inline constexpr int SerialBufferSize = 2048;

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // settings: "baud,parity,databits,stopbits" (parity N, E, O, M or S); handShaking 0 none,
  // 1 XON/XOFF, 2 RTS/CTS, 3 both. False with the reason in error when it cannot be opened.
  virtual bool Open(const std::string& device, const std::string& settings, int handShaking,
                    std::string& error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  enum class Read { Nothing, Character, Lost };
  // Takes one waiting character; Lost (with the reason in error) when the device has gone.
  virtual Read ReadChar(char& c, std::string& error) = 0;
  // Queues the text for sending. False with the reason in error; txFull when the output
  // buffer has no room for it.
  virtual bool Write(const std::string& text, bool& txFull, std::string& error) = 0;
  // Throws away what is queued for sending.
  virtual void DiscardOutput() = 0;
  // The line errors counted since the last call, as SerialLineEvent codes.
  virtual std::vector<int> TakeLineEvents() = 0;
};

// The serial line of this machine (POSIX terminal interface).
std::unique_ptr<SerialLine> MakeSerialLine();

// Splits "9600,N,8,1"; false when a part is missing or not a number.
struct SerialSettings {
  int baud = 9600;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
};
bool ParseSerialSettings(const std::string& text, SerialSettings& settings);

// Sets the line modes of tio (raw, non-blocking reads) for the settings text and handshaking;
// false with the reason in error when the settings cannot be had on this system.
bool SerialLineModes(const std::string& settings, int handShaking, termios& tio,
                     std::string& error);

}  // namespace tavrin
