#include "shell/Dialogs.h"

#include <filesystem>
#include <stdexcept>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/IniFile.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

std::string FileDialogRefusal(const std::string& path, int flags) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path name(path);
  if (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) {
    // A relative name is taken in the current directory, as the dialog takes it.
    fs::path directory = name.has_parent_path() ? name.parent_path() : fs::path(".");
    if (!fs::is_directory(directory, error))
      return path + "\r\nPath does not exist.\r\nCheck the path and try again.";
  }
  if ((flags & OFN_FILEMUSTEXIST) && !fs::is_regular_file(name, error))
    return path + "\r\nFile not found.\r\nCheck the file name and try again.";
  return "";
}

bool IOGetFileName(int mode, const std::string& type, std::string& name) {
  return Procedure("IOGetFileName", [&] {
    FileDialogRequest request;
    request.filter = "Probe Output Files (*.OUT)|*.OUT|All Files (*.*)|*.*|";
    request.filterIndex = 1;
    if (name.empty()) name = "untitled.out";
    request.title =
        mode == 2 ? "Open File To Input Probe Data From" : "Open File To Output Probe Data To";
    request.flags = mode == 0 ? 34820 : mode == 1 ? 34822 : 4100;
    request.initialDir = Ini().UserDataDirectory;
    request.defaultExt = type;
    request.fileName = name;
    request.save = mode != 2;

    FileDialogResult result = Ui().FileDialog(request);
    if (result.cancelled) {
      Run().ErrorFlag = true;  // cancel is not reported
      return;
    }
    name = result.path;
    if (result.flags & OFN_EXTENSIONDIFFERENT) {
      Ui().MsgBox("Missing or wrong ." + type + " extension in data file name", MB_EXCLAMATION,
                  "IOGetFileName");
      Run().ErrorFlag = true;
      return;
    }
    if ((mode == 0 || mode == 1) && !MiscCheckName(0, name)) return;
    if (mode == 1 && std::filesystem::exists(name)) std::filesystem::remove(name);
  });
}

bool IOGetMDBFileName(int mode, std::string& name) {
  return Procedure("IOGetMDBFileName", [&] {
    if (mode < 1 || mode > 6) throw std::invalid_argument("Invalid database dialog mode");
    static const char* const titles[] = {
        "Open New Probe Database File",    "Open Old Probe Database File",
        "Open New Standard Database File", "Open Old Standard Database File",
        "Open New User Database File",     "Open Old User Database File"};
    const bool save = mode % 2 == 1;
    FileDialogRequest request;
    request.filter = "*.MDB (*.MDB)|*.MDB|All Files (*.*)|*.*|";
    request.filterIndex = 1;
    request.flags = save ? 34822 : 36868;
    request.initialDir = mode <= 2 ? Ini().UserDataDirectory : Paths().ProgramPath;
    request.title = titles[mode - 1];
    request.defaultExt = "MDB";
    request.fileName = name.empty() ? "*.mdb" : name;
    request.save = save;

    FileDialogResult result = Ui().FileDialog(request);
    if (result.cancelled) {
      Run().ErrorFlag = true;
      return;
    }
    name = result.path;
    Ini().UserDataDirectory = MiscGetPathOnly2(name);
    if (result.flags & OFN_EXTENSIONDIFFERENT) {
      Ui().MsgBox("Missing or wrong .MDB extension on database file name", MB_EXCLAMATION,
                  "IOGetMDBFileName");
      Run().ErrorFlag = true;
      return;
    }
    if (mode == 1 || mode == 3 || mode == 5) {
      if (!MiscCheckName(mode == 1 ? 0 : mode == 3 ? 1 : 2, name)) return;
      if (std::filesystem::exists(name)) std::filesystem::remove(name);
    }
  });
}

short IOGetHelpContextID(const std::string& window) {
  short context = 1;  // the result found so far, returned also after an error
  (void)Procedure("IOGetHelpContextID", [&] {
    auto checked = [](long long value) {
      if (value < -32768 || value > 32767) throw std::overflow_error("Overflow");
      return static_cast<short>(value);
    };
    const std::string file = Paths().ProgramPath + "KALVOHLP.INI";
    if (std::filesystem::exists(file)) {
      const std::string section = Paths().ExeName;
      context = checked(IniReadInt(file, section, "FormMAIN", 1));
      if (!window.empty()) context = checked(IniReadInt(file, section, window, context));
    }
  });
  return context;
}

void IOShowHelpContext(int context) {
  Ui().ShowHelp(Paths().HelpFile, context);
}

void IOShowHelpIndex() {
  Ui().ShowHelp(Paths().HelpFile, -1);
}

}  // namespace tavrin
