#pragma once
// Everything the program's logic needs from the desktop: message boxes, questions, the bell,
// the busy pointer, event pumping for waits, dialogs, help and process start-up.
// The GUI implements it with Qt; tests implement it with scripted answers.

#include <string>
#include <vector>

namespace tavrin {

// Message-box styles and answers, as used throughout the program.
enum MsgStyle : int {
  MB_OK = 0,
  MB_YESNOCANCEL = 3,
  MB_YESNO = 4,
  MB_CRITICAL = 16,
  MB_QUESTION = 32,
  MB_EXCLAMATION = 48,
  MB_INFORMATION = 64,
  MB_DEFBUTTON2 = 256,
};
enum MsgAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Common-dialog flags.
enum DialogFlags : int {
  OFN_OVERWRITEPROMPT = 2,
  OFN_HIDEREADONLY = 4,
  OFN_EXTENSIONDIFFERENT = 1024,
  OFN_PATHMUSTEXIST = 2048,
  OFN_FILEMUSTEXIST = 4096,
  OFN_NOREADONLYRETURN = 32768,
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::string filter;  // "Description|pattern|Description|pattern|"
  int filterIndex = 1;
  int flags = 0;
  std::string initialDir;
  std::string defaultExt;  // without the point
  std::string fileName;
};

struct FileDialogResult {
  bool cancelled = true;
  std::string path;
  int flags = 0;  // OFN_EXTENSIONDIFFERENT when the typed extension is not defaultExt
};

struct FontChoice {
  std::string name;
  int size = 10;
  bool bold = false, italic = false, underline = false, strikethru = false;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  // Shows a message box; returns IDOK, IDYES, IDNO or IDCANCEL.
  virtual int MsgBox(const std::string& text, int style, const std::string& title) = 0;
  // Asks for a line of text; false when cancelled.
  virtual bool InputBox(const std::string& prompt, const std::string& title,
                        std::string& value) = 0;
  virtual void Beep() = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  // False when nobody can answer a question (an unattended run, a shut-down told by the
  // system): MsgBox then takes the default button, so a procedure whose default would lose
  // something does the safe thing without asking.
  virtual bool CanAskOperator() const { return true; }

  // Runs the window events that are pending now, without waiting.
  virtual void DoEvents() = 0;
  // Sleeps until an event arrives or maxMs pass, then runs the pending events.
  virtual void WaitForEvents(int maxMs) = 0;

  virtual FileDialogResult FileDialog(const FileDialogRequest& request) = 0;
  virtual bool FontDialog(FontChoice& font) = 0;
  // context < 0 opens the help index.
  virtual void ShowHelp(const std::string& helpFile, int context) = 0;
  // Starts a program without a shell and without waiting for it; returns its process id, or 0
  // with the reason in error when it cannot start.
  virtual long long StartProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::string& error) = 0;

  // Stops the program at once: no shut-down steps, no further events. Files already written
  // (disk log, error log) stay written.
  [[noreturn]] virtual void EndProgram(int exitCode) = 0;
};

// Services for a run without windows: no questions beyond MsgBox, no dialogs, no help, no pointer,
// no events to wait for, and no desktop to start programs on. MsgBox and EndProgram are left
// to the run.
class WindowlessUi : public UiServices {
 public:
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  void Beep() override {}
  void SetBusyPointer(bool) override {}
  bool CanAskOperator() const override { return false; }
  void DoEvents() override {}
  void WaitForEvents(int) override {}
  FileDialogResult FileDialog(const FileDialogRequest&) override { return {}; }
  bool FontDialog(FontChoice&) override { return false; }
  void ShowHelp(const std::string&, int) override {}
  long long StartProcess(const std::string&, const std::vector<std::string>&,
                         std::string& error) override {
    error = "No desktop is available";
    return 0;
  }
};

// The one UI-services instance of the program (set by main or by a test).
UiServices& Ui();
void SetUi(UiServices* ui);

}  // namespace tavrin
