#pragma once
// File-name dialogs and help contexts.

#include <string>

namespace tavrin {

// mode 0 save, 1 save and replace, 2 open. name is the preset and the chosen path. False also
// when the operator cancels (no message then).
[[nodiscard]] bool IOGetFileName(int mode, const std::string& type, std::string& name);
// Why a file dialog with these OFN_ flags does not accept the chosen name: a name in a
// directory that does not exist (OFN_PATHMUSTEXIST, OFN_FILEMUSTEXIST) or a file that does not
// exist (OFN_FILEMUSTEXIST). Empty when the name is accepted.
std::string FileDialogRefusal(const std::string& path, int flags);
// mode 1..6: new/old probe, standard and user databases.
[[nodiscard]] bool IOGetMDBFileName(int mode, std::string& name);
// The help context of a window, from KALVOHLP.INI; 1 when the file is missing.
short IOGetHelpContextID(const std::string& window);

// Opens the program's help at a window's context (F1) or at its index.
void IOShowHelpContext(int context);
void IOShowHelpIndex();

}  // namespace tavrin
