#pragma once
// The automation status window as the logic sees it: one line of progress text, shown while
// the interface starts and while a move runs.

#include <string>

namespace tavrin {

class StatusPort {
 public:
  virtual ~StatusPort() = default;
  virtual void ShowStatus() = 0;
  virtual void HideStatus() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

// The status window of the program; a silent stand-in until the GUI registers its own.
StatusPort& Status();
void SetStatusPort(StatusPort* port);

}  // namespace tavrin
