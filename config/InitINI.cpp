#include "config/Init.h"
#include "shell/Procedure.h"

namespace tavrin {

// Reading of KALVORAN.INI: the settings keep their built-in defaults until the reader lands.
void InitINI() { Run().ErrorFlag = false; }

}  // namespace tavrin
