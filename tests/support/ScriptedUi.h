#pragma once
// UI services for tests: message boxes are recorded and answered from a script, waits run
// scripted events, and ending the program throws ProgramEnded so that a test can observe it.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/UiServices.h"

namespace tavrin::test {

struct ShownMessage {
  std::string text;
  int style = 0;
  std::string title;
};

// Thrown by EndProgram; deliberately not a std::exception, so no procedure catches it.
struct ProgramEnded {
  int exitCode;
};

class ScriptedUi : public UiServices {
 public:
  ScriptedUi();
  ~ScriptedUi() override;

  // Answers for the next message boxes, in order; a box without a scripted answer gets its
  // default button.
  std::deque<int> answers;
  std::deque<FileDialogResult> fileDialogAnswers;
  std::deque<bool> fontDialogAnswers;
  FontChoice fontToChoose;
  // Run by each DoEvents/WaitForEvents round, as pending window events would be.
  std::function<void()> onEvents;

  std::vector<ShownMessage> messages;
  std::vector<FileDialogRequest> fileDialogs;
  std::vector<std::pair<std::string, int>> helpShown;
  std::vector<std::vector<std::string>> processesStarted;
  std::string startProcessError;  // non-empty: StartProcess fails with it
  int beeps = 0;
  int eventRounds = 0;
  long long waitedMs = 0;
  bool busy = false;
  // What CanAskOperator answers: false plays a run with nobody to answer.
  bool operatorPresent = true;

  int MsgBox(const std::string& text, int style, const std::string& title) override;
  bool InputBox(const std::string& prompt, const std::string& title, std::string& value) override;
  void Beep() override { ++beeps; }
  void SetBusyPointer(bool on) override { busy = on; }
  bool CanAskOperator() const override { return operatorPresent; }
  void DoEvents() override;
  void WaitForEvents(int maxMs) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;
  bool FontDialog(FontChoice& font) override;
  void ShowHelp(const std::string& helpFile, int context) override;
  long long StartProcess(const std::string& program, const std::vector<std::string>& args,
                         std::string& error) override;
  [[noreturn]] void EndProgram(int exitCode) override;

  // "title: text" of each message, for compact assertions.
  std::vector<std::string> MessageLines() const;
};

}  // namespace tavrin::test
