#pragma once
// The transaction wrapper every writing operation of the position database uses. One
// transaction spans every database the program has open.

#include <exception>
#include <string>

#include "shell/Procedure.h"
#include "shell/RunState.h"

namespace tavrin {

// 1 while a transaction begun by the wrapper is open.
int& TransactionPending();

[[nodiscard]] bool TransactionBegin(const std::string& procedure, const std::string& database);
[[nodiscard]] bool TransactionCommit(const std::string& procedure, const std::string& database);
[[nodiscard]] bool TransactionRollback(const std::string& procedure, const std::string& database);
// Offers to commit pending transactions before the program closes.
[[nodiscard]] bool TransactionUnload(const std::string& procedure);

// The frame of a writing operation: begin, the body, commit. When the body fails (a refusal
// that sets ErrorFlag, or a run-time error, reported under the procedure's name) or the commit
// fails, what the body wrote is rolled back and ErrorFlag stays set. True when committed.
template <class Body>
[[nodiscard]] bool WithTransaction(const std::string& procedure, const std::string& database,
                                   Body&& body) {
  if (!TransactionBegin(procedure, database)) return false;
  try {
    body();
  } catch (const std::exception& e) {
    ReportRuntimeError(procedure, e);
  }
  if (!Run().ErrorFlag && TransactionCommit(procedure, database)) return true;
  // A failed commit has already been rolled back by the engine.
  if (TransactionPending()) (void)TransactionRollback(procedure, database);
  Run().ErrorFlag = true;
  return false;
}

// Forgets any pending transaction and the files it holds (program reset).
void TransactionReset();

}  // namespace tavrin
