/*
 * Keeps one flag for whether a transaction begun here is open, and checks every begin, commit and
 * rollback of the database workspace against it. Each entry point runs inside Procedure under its
 * own name and returns Procedure's result. A begin while one is open warns, commits the open one
 * and begins again. A commit or rollback with none open warns and leaves the workspace alone.
 * TransactionUnload offers to commit an open transaction at shutdown, and TransactionReset clears
 * both the flag and the workspace.
 */
#include "positions/Transaction.h"

#include "positions/Db.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {
const std::string kCrLf2 = "\r\n\r\n";
}

// A function-local static, so the flag exists before any caller can reach it.
int& TransactionPending() {
  static int pending = 0;
  // Initialised once, on the first use of the flag, so TransactionReset is registered with the
  // program reset before any transaction can be open.
  static const bool reset = RegisterStateReset(TransactionReset);
  (void)reset;
  return pending;
}

void TransactionReset() {
  TransactionPending() = 0;
  db::WorkspaceReset();
}

bool TransactionBegin(const std::string& procedure, const std::string& database) {
  return Procedure("TransactionBegin", [&] {
    if (TransactionPending()) {
      Ui().MsgBox("A BEGIN transaction process was attempted by procedure " + procedure +
                      " on database " + database +
                      " before the current transaction was committed. This is not a good thing "
                      "generally and may indicate that an uncomitted transaction is pending. The "
                      "program will attempt to commit the current transaction and continue with "
                      "the new BEGIN transaction. " +
                      kCrLf2 +
                      "However it is strongly suggested that this warning (including the "
                      "procedure and database names above) be reported to Brevik technical "
                      "support immediately (if not sooner).",
                  MB_EXCLAMATION, "TransactionBegin");
      // The flag is cleared before the forced commit, so it reads 0 even if that commit fails
      // inside Procedure; the new begin below then sets it to 1 again.
      TransactionPending() = 0;
      db::WorkspaceCommitTrans();
    }
    db::WorkspaceBeginTrans();
    TransactionPending() = 1;
  });
}

bool TransactionCommit(const std::string& procedure, const std::string& database) {
  return Procedure("TransactionCommit", [&] {
    // Only the value 1 counts as open; any other value takes the warning branch, and the workspace
    // is not asked to commit.
    if (TransactionPending() == 1) {
      TransactionPending() = 0;
      db::WorkspaceCommitTrans();
    } else {
      Ui().MsgBox("A COMMIT transaction process was attempted by procedure " + procedure +
                      " on database " + database +
                      " when no current transaction is pending. This is not a good thing "
                      "generally and may indicate that some database transactions are not "
                      "protected. The program will skip the COMMIT transaction and continue. " +
                      kCrLf2 +
                      "However it is strongly suggested that this warning (including the "
                      "procedure and database names above) be reported to Brevik technical "
                      "support immediately (if not sooner).",
                  MB_EXCLAMATION, "TransactionCommit");
    }
  });
}

bool TransactionRollback(const std::string& procedure, const std::string& database) {
  return Procedure("TransactionRollback", [&] {
    // As with commit, the flag is cleared before the workspace call, so a failing rollback still
    // leaves no transaction marked open.
    if (TransactionPending() == 1) {
      TransactionPending() = 0;
      db::WorkspaceRollback();
    } else {
      Ui().MsgBox("A ROLLBACK transaction process was attempted by procedure " + procedure +
                      " on database " + database +
                      " when no current transaction is pending. This is generally not a serious "
                      "problem and the ROLLBACK process will simply be ignored." +
                      kCrLf2 +
                      "However it is suggested that this warning (including the procedure and "
                      "database names above) be reported to Brevik technical support.",
                  MB_EXCLAMATION, "TransactionRollback");
    }
  });
}

bool TransactionUnload(const std::string& procedure) {
  return Procedure("TransactionUnload", [&] {
    // With nothing open, no question is asked and shutdown goes on at once.
    if (!TransactionPending()) return;
    int answer = Ui().MsgBox(
        "The program is attempting to terminate the application, from procedure " + procedure +
            ". However there are apparently some pending transactions that have not been saved. " +
            kCrLf2 +
            "Would you like to try and save the pending transactions (recommended)? Otherwise, "
            "click No to just terminate the application without saving the pending "
            "transactions. In any case it is strongly suggested that this warning (including "
            "the procedure name above) be reported to Brevik technical support.",
        MB_YESNO | MB_EXCLAMATION, "TransactionUnload");
    // No leaves the flag at 1 and the workspace uncommitted; the program then closes without
    // saving.
    if (answer == IDNO) return;
    TransactionPending() = 0;
    db::WorkspaceCommitTrans();
  });
}

}  // namespace tavrin
