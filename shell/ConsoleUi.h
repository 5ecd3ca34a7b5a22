#pragma once
// UI services without a desktop: every message box becomes one line on a stream
// ("icon<TAB>title<TAB>text", line breaks written as \n) and is answered with its default
// button. Used by the configuration check and by unattended runs.

#include <cstdio>

#include "shell/UiServices.h"

namespace tavrin {

// The icon word of a message-box style: critical, exclamation, information, question or "".
const char* MsgIconWord(int style);
// The answer a user gets by pressing Enter.
int MsgDefaultAnswer(int style);
// "icon<TAB>title<TAB>text" with CR LF / LF written as \n.
std::string MsgLine(const std::string& text, int style, const std::string& title);

class ConsoleUi : public WindowlessUi {
 public:
  explicit ConsoleUi(std::FILE* out) : out_(out) {}
  int MsgBox(const std::string& text, int style, const std::string& title) override;
  void WaitForEvents(int maxMs) override;
  long long StartProcess(const std::string&, const std::vector<std::string>&,
                         std::string& error) override;
  [[noreturn]] void EndProgram(int exitCode) override;

 private:
  std::FILE* out_;
};

}  // namespace tavrin
