#include "controller/BrevikInterface.h"

namespace tavrin {

void RegisterBoardInterface() {
  SetBoardInterface(&BrevikInstrument());
}

}  // namespace tavrin
