#pragma once
// The UI services of the desktop program, built on Qt Widgets.

#include <cstdio>

#include "shell/UiServices.h"

namespace tavrin {

class QtUiServices : public UiServices {
 public:
  // unattended: message boxes are written to standard error and answered with their default
  // button instead of being shown (TAVRIN_UNATTENDED=1, for scripts and tests).
  explicit QtUiServices(bool unattended = false) : unattended_(unattended) {}
  // From now on nobody is there to answer (a shut-down on a signal).
  void SetUnattended(bool unattended) { unattended_ = unattended; }

  int MsgBox(const std::string& text, int style, const std::string& title) override;
  bool InputBox(const std::string& prompt, const std::string& title, std::string& value) override;
  void Beep() override;
  void SetBusyPointer(bool busy) override;
  bool CanAskOperator() const override { return !unattended_; }
  void DoEvents() override;
  void WaitForEvents(int maxMs) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;
  bool FontDialog(FontChoice& font) override;
  void ShowHelp(const std::string& helpFile, int context) override;
  long long StartProcess(const std::string& program, const std::vector<std::string>& args,
                         std::string& error) override;
  [[noreturn]] void EndProgram(int exitCode) override;

 private:
  bool unattended_;
  bool busy_ = false;
};

// Converts "Description|pattern|Description|pattern|" into Qt's filter list; patterns match
// either letter case, as they did on the file systems the suite came from.
std::string QtFilterFromCommonDialog(const std::string& filter);
// The file name the user typed, with the default extension added when it has none, and
// whether its extension differs from the default.
std::string ApplyDefaultExtension(const std::string& path, const std::string& ext, bool& differs);

}  // namespace tavrin
