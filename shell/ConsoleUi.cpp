#include "shell/ConsoleUi.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/IO.h"

namespace tavrin {

const char* MsgIconWord(int style) {
  switch (style & 0x70) {
    case MB_CRITICAL:
      return "critical";
    case MB_QUESTION:
      return "question";
    case MB_EXCLAMATION:
      return "exclamation";
    case MB_INFORMATION:
      return "information";
    default:
      return "";
  }
}

int MsgDefaultAnswer(int style) {
  switch (style & 7) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return (style & MB_DEFBUTTON2) ? IDNO : IDYES;
    default:
      return IDOK;
  }
}

std::string MsgLine(const std::string& text, int style, const std::string& title) {
  std::string line = std::string(MsgIconWord(style)) + "\t" + title + "\t";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += (text[i] == '\n' || text[i] == '\r') ? std::string("\\n") : std::string(1, text[i]);
  }
  return line;
}

int ConsoleUi::MsgBox(const std::string& text, int style, const std::string& title) {
  std::fprintf(out_, "%s\n", MsgLine(text, style, title).c_str());
  std::fflush(out_);
  return MsgDefaultAnswer(style);
}

void ConsoleUi::WaitForEvents(int maxMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

long long ConsoleUi::StartProcess(const std::string&, const std::vector<std::string>&,
                                  std::string& error) {
  error = "No desktop is available";
  return 0;
}

void ConsoleUi::EndProgram(int exitCode) {
  IOFlushDiskLog();
  std::fflush(out_);
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace tavrin
