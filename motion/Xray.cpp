// X-ray line positions; not built yet.

#include "motion/Xray.h"

#include "shell/RunState.h"

namespace tavrin {

void XrayGetKevLambda(const std::string&, std::string&, float& kev, float& lambda) {
  Run().ErrorFlag = true;
  kev = lambda = 0.0f;
}
void MiscGetCrystalParameters(const std::string&, float& twoD, float& k, std::string&,
                              std::string&) {
  Run().ErrorFlag = true;
  twoD = k = 0.0f;
}
short MiscGetCrystalIndex(short, const std::string&) {
  return 0;
}
float XrayCalculatePositions(short, short, short, float, float, float) {
  Run().ErrorFlag = true;
  return 0.0f;
}
float XrayCalculateActualPosition(short, short, const std::string&, float position) {
  return position;
}

}  // namespace tavrin
