#pragma once
// The rule every window keeps for assistive technology: each control that takes input reads a
// name of its own — not empty, not the title of the group it sits in, not the value it shows.

#include <string>
#include <vector>

class QWidget;

namespace tavrin::test {

// The controls under root (in root's window, shown or to be shown with it) that break the rule,
// one line each: "<object name> (<class>): <what it reads instead>".
std::vector<std::string> ControlsWithoutOwnName(const QWidget& root);

}  // namespace tavrin::test
