#include "shell/UiServices.h"

#include <cstdio>
#include <cstdlib>

namespace tavrin {

namespace {

// Used only until main or a test installs the real services: says what it would show on the
// standard error stream and answers like a user pressing Enter.
class FallbackUi : public WindowlessUi {
 public:
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    if ((style & 7) == MB_YESNO || (style & 7) == MB_YESNOCANCEL)
      return (style & MB_DEFBUTTON2) ? IDNO : IDYES;
    return IDOK;
  }
  [[noreturn]] void EndProgram(int exitCode) override { std::_Exit(exitCode); }
};

FallbackUi fallback;
UiServices* current = &fallback;

}  // namespace

UiServices& Ui() {
  return *current;
}
void SetUi(UiServices* ui) {
  current = ui ? ui : &fallback;
}

}  // namespace tavrin
