#pragma once
// Transactions on the position database.

#include <string>

namespace tavrin {

// Offers to commit pending transactions before the program closes.
void TransactionUnload(const std::string& caller);

}  // namespace tavrin
