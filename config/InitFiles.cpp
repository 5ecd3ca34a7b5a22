#include <filesystem>
#include <system_error>

#include "config/Init.h"
#include "config/Paths.h"
#include "config/Settings.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace fs = std::filesystem;

namespace tavrin {

namespace {

// Sample files of the suite's other programs, copied into a new user-data directory: these
// only when the program directory has them...
const char* const kOptionalSamples[] = {"SAMPLE.WMF", "MOUNT1.WMF", "MOUNT2.WMF",
                                        "SAMPLE.BMP", "NOTES.TXT",  "CUSTOM.DAT"};
// ...and these always (a missing one is an error of the installation).
const char* const kRequiredSamples[] = {
    "STDSAMP.MDB", "USERSAMP.MDB", "SETUPSAMP.MDB", "PROJECT1.DAT", "PROJECT2.DAT", "QUANT.DAT",
    "MAPSET.DAT",  "PLOTSET.DAT",  "PEAKSCAN.DAT",  "WAVESCAN.DAT", "LINESCAN.DAT", "ROUTINE.DAT"};

bool UserDataExists(const std::string& programDir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(programDir, ec))
    if (MiscStringsAreSame(entry.path().filename().string(), "UserData")) return true;
  return false;
}

}  // namespace

InitOptions& InitMode() {
  static InitOptions options;
  return options;
}

bool InitWouldCreate(const std::string& path) {
  if (!InitMode().CheckOnly) return false;
  IOWriteLog("Start-up would create " + path);
  return true;
}

void InitFiles() {
  Run().ErrorFlag = false;
  try {
    ProgramPaths& p = Paths();
    const ProgramLocation& where = Location();
    std::string exe = MiscGetFileNameNoExtension(where.ExecutableName);
    p.ExeName = ToUpper(exe);
    p.ProgramName = exe.empty() ? "" : ToUpper(exe.substr(0, 1)) + ToLower(exe.substr(1));
    p.QuoteChar = '"';
    p.ListSeparator = ',';
    p.TabChar = '\t';

    std::string dir = where.ExecutableDir;
    p.ProgramPath = dir;
    if (p.ProgramPath.empty() || !IsPathSeparator(p.ProgramPath.back())) p.ProgramPath += '/';
    // The program's own help pages stand in for the suite's Windows help file.
    p.HelpFile = p.ProgramPath + "KALVORAN.HTM";

    std::string withoutSeparator = dir;
    while (withoutSeparator.size() > 1 && IsPathSeparator(withoutSeparator.back()))
      withoutSeparator.pop_back();
    MiscChangePath(withoutSeparator);
    if (Run().ErrorFlag) return;

    const std::string& pp = p.ProgramPath;
    p.MainIniFile = pp + "KALVORAN.INI";
    p.ErrorLogFile = pp + "KALVORAN.ERR";
    p.ProcessFlagsFile = pp + "PROCESS.DAT";
    p.PositionDatabaseFile = pp + "POSITION.MDB";
    p.UserDatabaseFile = pp + "USER.MDB";
    const char* const cal[] = {"KA", "KB", "LA", "LB", "MA", "MB"};
    for (int i = 0; i < 6; ++i) p.CalibrationFiles[i] = pp + "KALVORAN-" + cal[i] + ".CAL";
    p.XLineFile = pp + "XLINE.DAT";
    p.XEdgeFile = pp + "XEDGE.DAT";
    p.XFlurFile = pp + "XFLUR.DAT";
    p.AbsorbFile = pp + "ABSORB.DAT";
    p.EmpMacFile = pp + "EMPMAC.DAT";
    p.EmpApfFile = pp + "EMPAPF.DAT";
    p.EmpFacFile = pp + "EMPFAC.DAT";
    p.EmpPhaFile = pp + "EMPPHA.DAT";
    p.ElementsFile = pp + "ELEMENTS.DAT";
    p.CrystalsFile = pp + "CRYSTALS.DAT";
    p.MotorsFile = pp + "MOTORS.DAT";
    p.ScalersFile = pp + "SCALERS.DAT";
    p.ChargesFile = pp + "CHARGES.DAT";
    p.DetectorsFile = pp + "DETECTORS.DAT";

    if (UserDataExists(pp)) return;

    // First run in this program directory.
    const std::string userData = pp + "UserData";
    if (InitWouldCreate(userData)) return;
    fs::create_directory(userData);
    for (const char* name : kOptionalSamples)
      if (fs::exists(pp + name))
        fs::copy_file(pp + name, userData + "/" + name, fs::copy_options::overwrite_existing);
    for (const char* name : kRequiredSamples)
      fs::copy_file(pp + name, userData + "/" + name, fs::copy_options::overwrite_existing);
  } catch (const std::exception& e) {
    ReportRuntimeError("InitFiles", e);
  }
}

void InitCheckFiles() {
  Run().ErrorFlag = false;
  try {
    static const char* const reference[] = {
        "STANDARD.MDB", "XLINE.DAT",  "XEDGE.DAT",  "XFLUR.DAT",  "ELEMENTS.DAT", "ABSORB.DAT",
        "EMPMAC.DAT",   "EMPAPF.DAT", "LINEMU.DAT", "CITZMU.DAT", "EMPFAC.DAT",   "EMPPHA.DAT"};
    for (const char* name : reference) {
      const std::string path = Paths().ProgramPath + name;
      if (!fs::exists(path)) {
        Ui().MsgBox("The " + path + " file was not found", MB_EXCLAMATION, "InitCheckFiles");
        Ui().EndProgram(1);
      }
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("InitCheckFiles", e);
  }
}

}  // namespace tavrin
