// The configuration check: the reading and checking steps of start-up without a window.
// Every message box becomes one line on standard output ("icon<TAB>title<TAB>text") and every
// line start-up queues for the log window becomes "log<TAB>line", in the order they happen.

#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "config/Init.h"
#include "config/data/Settings.h"
#include "joystick/Startup.h"
#include "realtime/Instrument.h"
#include "shell/ConsoleUi.h"
#include "shell/IO.h"
#include "shell/RunState.h"

namespace tavrin {

namespace {

// The log window of the check: what the log queue flushes is printed at once.
class PrintedLog : public LogView {
 public:
  explicit PrintedLog(std::FILE* out) : out_(out) {}
  std::size_t TextLength() const override { return 0; }
  void DeleteFromStart(std::size_t) override {}
  void SetInsertFont(const FontChoice&) override {}
  void InsertAtEnd(const std::string& text) override {
    // The queue holds whole lines, each ending in CR LF; a line break inside a line is
    // written as \n so that every log line stays one output line.
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      std::string line = text.substr(start, end == std::string::npos ? end : end - start);
      std::string shown;
      for (char c : line)
        shown += (c == '\n' || c == '\r') ? std::string("\\n") : std::string(1, c);
      std::fprintf(out_, "log\t%s\n", shown.c_str());
      if (end == std::string::npos) break;
      start = end + 2;
    }
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
};

// Moves the queued log lines out before anything else is printed. The flush must not change
// the error flag of the procedure that is showing a message.
void FlushLogQueue() {
  static bool flushing = false;
  if (flushing) return;
  flushing = true;
  const bool errorFlag = Run().ErrorFlag;
  (void)IODumpLog();  // a failed flush has shown its message; the message being shown goes on
  Run().ErrorFlag = errorFlag;
  flushing = false;
}

class CheckUi : public ConsoleUi {
 public:
  using ConsoleUi::ConsoleUi;
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    FlushLogQueue();
    return ConsoleUi::MsgBox(text, style, title);
  }
  [[noreturn]] void EndProgram(int exitCode) override {
    FlushLogQueue();
    ConsoleUi::EndProgram(exitCode);
  }
};

}  // namespace

int RunConfigurationCheck() {
  static CheckUi ui(stdout);
  static PrintedLog log(stdout);
  SetUi(&ui);
  Log().View = &log;
  InitMode().CheckOnly = true;

  // The steps of start-up up to the instrument data, each ending the check when start-up
  // would end.
  StartupHost host;
  RunStartup(StartupExtent::Configuration, host);

  // Which interface start-up would drive (TANGO.INI chooses TANGO whatever InterfaceType says).
  IOWriteLog(std::string("Instrument interface: ") + Instrument().Name);
  FlushLogQueue();
  std::fflush(stdout);
  return 0;
}

}  // namespace tavrin
