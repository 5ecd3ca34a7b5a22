#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"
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

// The entry named UserData in any letter case, or "" when there is none.
std::string FindUserData(const std::string& programDir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(programDir, ec))
    if (MiscStringsAreSame(entry.path().filename().string(), "UserData"))
      return entry.path().string();
  return "";
}

// The program's own temporary files and directories ("." + name + "." + six letters or digits)
// that a program killed between creating and renaming them left behind.
bool IsStaleTemporary(const std::string& name) {
  static const char* const kWritten[] = {"KALVORAN.COR", "KALVORAN.ELM",  "PROCESS.DAT",
                                         "CHARGES.DAT",  "DETECTORS.DAT", "UserData"};
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (std::size_t i = name.size() - 6; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  const std::string base = name.substr(1, name.size() - 8);
  for (const char* written : kWritten)
    if (base == written) return true;
  return false;
}

void RemoveStaleTemporaries(const std::string& programDir) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(programDir, ec))
    if (IsStaleTemporary(entry.path().filename().string())) stale.push_back(entry.path());
  for (const auto& path : stale) {
    fs::remove_all(path, ec);
    IOWriteLog("Removed the temporary file " + path.string() + " of an interrupted write");
  }
}

// Start-up writes to the program directory (process flags, user data, calibration file): one
// that cannot be written ends start-up with the system's text, so the check says so too.
void CheckWritable(const std::string& dir) {
  if (::access(dir.c_str(), W_OK) == 0) return;
  const int err = errno;
  throw fs::filesystem_error("cannot write to the program directory", fs::path(dir),
                             std::error_code(err, std::generic_category()));
}

// The first run's user-data directory with the suite's sample files, made in a temporary
// directory beside it and renamed into place, so that it appears whole or not at all.
void MakeUserData(const std::string& pp, const std::string& userData) {
  std::string temp = pp + ".UserData.XXXXXX";
  if (!::mkdtemp(temp.data())) throw std::system_error(errno, std::generic_category(), userData);
  try {
    ::chmod(temp.c_str(), 0755);
    for (const char* name : kOptionalSamples)
      if (fs::exists(pp + name)) fs::copy_file(pp + name, temp + "/" + name);
    for (const char* name : kRequiredSamples) fs::copy_file(pp + name, temp + "/" + name);
    // The copies reach the disk before the directory takes its name.
    for (const auto& entry : fs::directory_iterator(temp)) {
      int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
    if (std::rename(temp.c_str(), userData.c_str()) != 0)
      throw std::system_error(errno, std::generic_category(), userData);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(temp, ec);
    throw;
  }
}

}  // namespace

InitOptions& InitMode() {
  static InitOptions options;
  static const bool reset = RegisterStateReset([] { InitMode() = InitOptions{}; });
  (void)reset;
  return options;
}

bool InitWouldCreate(const std::string& path) {
  if (!InitMode().CheckOnly) return false;
  IOWriteLog("Start-up would create " + path);
  return true;
}

void InitFiles() {
  // A step of the start-up list, which tests ErrorFlag after it.
  (void)Procedure("InitFiles", [&] {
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
    if (!MiscChangePath(withoutSeparator)) return;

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

    if (InitMode().CheckOnly) {
      CheckWritable(withoutSeparator);
    } else {
      RemoveStaleTemporaries(pp);
    }

    const std::string found = FindUserData(pp);
    p.UserDataPath = found.empty() ? pp + "UserData" : found;
    if (!found.empty()) return;

    // First run in this program directory.
    if (InitWouldCreate(p.UserDataPath)) return;
    MakeUserData(pp, p.UserDataPath);
  });
}

bool InitCheckFiles() {
  return Procedure("InitCheckFiles", [&] {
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
  });
}

}  // namespace tavrin
