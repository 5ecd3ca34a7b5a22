// The configuration check: the reading and checking steps of start-up without a window.

#include <cstdio>

#include "app/CommandLine.h"
#include "shell/ConsoleUi.h"

namespace tavrin {

int RunConfigurationCheck() {
  std::fputs("tavrin: the configuration check is not available in this build\n", stderr);
  return 2;
}

}  // namespace tavrin
