#include "support/ScriptedUi.h"

#include <chrono>
#include <thread>

#include "shell/ConsoleUi.h"

namespace tavrin::test {

ScriptedUi::ScriptedUi() {
  SetUi(this);
}
ScriptedUi::~ScriptedUi() {
  SetUi(nullptr);
}

int ScriptedUi::MsgBox(const std::string& text, int style, const std::string& title) {
  messages.push_back({text, style, title});
  if (answers.empty()) return MsgDefaultAnswer(style);
  int answer = answers.front();
  answers.pop_front();
  return answer;
}

bool ScriptedUi::InputBox(const std::string&, const std::string&, std::string&) {
  return false;
}

void ScriptedUi::DoEvents() {
  ++eventRounds;
  if (onEvents) onEvents();
}

void ScriptedUi::WaitForEvents(int maxMs) {
  // Really sleeps, so that waits measured on the clock end; the sleep is short in tests.
  std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
  waitedMs += maxMs;
  DoEvents();
}

FileDialogResult ScriptedUi::FileDialog(const FileDialogRequest& request) {
  fileDialogs.push_back(request);
  if (fileDialogAnswers.empty()) return {};
  FileDialogResult result = fileDialogAnswers.front();
  fileDialogAnswers.pop_front();
  return result;
}

bool ScriptedUi::FontDialog(FontChoice& font) {
  bool ok = !fontDialogAnswers.empty() && fontDialogAnswers.front();
  if (!fontDialogAnswers.empty()) fontDialogAnswers.pop_front();
  if (ok) font = fontToChoose;
  return ok;
}

void ScriptedUi::ShowHelp(const std::string& helpFile, int context) {
  helpShown.emplace_back(helpFile, context);
}

long long ScriptedUi::StartProcess(const std::string& program, const std::vector<std::string>& args,
                                   std::string& error) {
  if (!startProcessError.empty()) {
    error = startProcessError;
    return 0;
  }
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  processesStarted.push_back(command);
  return 4242;
}

void ScriptedUi::EndProgram(int exitCode) {
  throw ProgramEnded{exitCode};
}

std::vector<std::string> ScriptedUi::MessageLines() const {
  std::vector<std::string> lines;
  for (const auto& m : messages) lines.push_back(m.title + ": " + m.text);
  return lines;
}

}  // namespace tavrin::test
