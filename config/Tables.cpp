#include "config/Tables.h"

namespace tavrin {

InstrumentTables& Tables() {
  static InstrumentTables tables;
  return tables;
}

}  // namespace tavrin
