#include "realtime/Crystals.h"

#include <algorithm>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin {

// A plain message box: a lookup that finds nothing is no instrument error for the error log.
void RefuseLookup(const char* procedure, const std::string& text) {
  Ui().MsgBox(text, MB_EXCLAMATION, procedure);
  Run().ErrorFlag = true;
}

short MiscGetCrystalIndex(short scaler, const std::string& crystal) {
  return ProcedureValue<short>("MiscGetCrystalIndex", 0, [&]() -> short {
    const int scalers = Ini().NumberOfFixedSpecs + Ini().NumberOfTunableSpecs;
    if (scaler < 1 || scaler > scalers || scaler >= static_cast<int>(Tables().ScalerTable.size())) {
      RefuseLookup("MiscGetCrystalIndex", "Invalid scaler number");
      return 0;
    }
    const ScalerEntry& s = Tables().ScalerTable[scaler];
    const std::string wanted = ToLower(Trim(crystal));
    const int count = std::min<int>(s.ScalerNumberOfCrystals, s.ScalerCrystalName.size() - 1);
    short found = 0;  // the last match, as the suite always answered
    for (int i = 1; i <= count; ++i)
      if (ToLower(Trim(s.ScalerCrystalName[i])) == wanted) found = static_cast<short>(i);
    return found;
  });
}

}  // namespace tavrin
