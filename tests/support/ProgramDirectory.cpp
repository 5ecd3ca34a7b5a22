// The part of the temporary program directory that runs the program's own start-up of paths.

#include "config/Init.h"
#include "config/data/Paths.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {

void TempProgramDir::UseAsProgramDirectory() const {
  Location().ExecutableDir = Path().string();
  Location().ExecutableName = "tavrin";
  InitFiles();
}

}  // namespace tavrin::test
