#pragma once
// The transaction wrapper every writing operation of the position database uses. One
// transaction spans every database the program has open.

#include <string>

namespace tavrin {

// 1 while a transaction begun by the wrapper is open.
int& TransactionPending();

void TransactionBegin(const std::string& procedure, const std::string& database);
void TransactionCommit(const std::string& procedure, const std::string& database);
void TransactionRollback(const std::string& procedure, const std::string& database);
// Offers to commit pending transactions before the program closes.
void TransactionUnload(const std::string& procedure);

// Forgets any pending transaction and the files it holds (program reset).
void TransactionReset();

}  // namespace tavrin
