#pragma once
// The crystals a spectrometer holds, looked up by the move machinery and by the boards' crystal
// changes alike.

#include <string>

namespace tavrin {

// A lookup that finds nothing: a plain message box under the procedure's name (no instrument
// error for the error log), then ErrorFlag.
void RefuseLookup(const char* procedure, const std::string& text);
// The crystal's position 1..ScalerNumberOfCrystals on the scaler, or 0.
[[nodiscard]] short MiscGetCrystalIndex(short scaler, const std::string& crystal);

}  // namespace tavrin
