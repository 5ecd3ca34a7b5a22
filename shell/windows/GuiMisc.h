#pragma once
// Window helpers shared by every window of the program.

#include <QIcon>
#include <string>

class QWidget;

namespace tavrin {

// These cannot fail and leave ErrorFlag alone: they also run from focus and timer events, in the
// middle of a procedure that has yet to test the flag.
void MiscCenterForm(QWidget* window);
void MiscAlwaysOnTop(bool flag, QWidget* window);
// Gives a window the icon of the running program among the suite's programs.
void MiscLoadIcon(QWidget* window);
// Selects the whole text of a text box; other controls are left alone.
void MiscSelectText(QWidget* control);

// Set on a window when one of the program's own message boxes over it has closed, so that the
// window's next activation can tell a box closing from the operator coming back to it; the
// window clears it at its next activation change, or when another window gets the activation.
inline constexpr const char* kReturningFromOwnBox = "tavrinReturningFromOwnBox";

// The icon of a program of the suite; unknown names get the suite's main program's icon.
QIcon SuiteIcon(const std::string& programName);
// Installs F1 on a window: opens the help at the window's context.
void InstallContextHelp(QWidget* window, short context);

}  // namespace tavrin
