#include "positions/Transaction.h"

#include "shell/RunState.h"

namespace tavrin {

// Nothing writes to the position database yet, so nothing can be pending.
void TransactionUnload(const std::string&) {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
