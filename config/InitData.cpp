#include <filesystem>

#include "config/Init.h"
#include "config/InitData.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/IO.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"

namespace tavrin {

namespace {

// Reads one data file with its reader; the program ends when the reader fails. An open failure
// is a run-time error of InitData itself.
void LoadFile(const std::string& path, void (*reader)(FreeFormatInput&)) {
  FreeFormatInput in = FreeFormatInput::FromFile(path);
  reader(in);
  if (Run().ErrorFlag) Ui().EndProgram(1);
}

// A file that start-up writes with default content when it is missing: written whole (never
// half), then read back by its reader. A configuration check writes nothing and reads the
// default content from memory instead.
void LoadOrCreate(const std::string& path, bool (*create)(std::string&),
                  void (*reader)(FreeFormatInput&)) {
  if (!std::filesystem::exists(path)) {
    std::string content;
    if (!create(content)) Ui().EndProgram(1);
    if (InitWouldCreate(path)) {
      FreeFormatInput in(content);
      reader(in);
      if (Run().ErrorFlag) Ui().EndProgram(1);
      return;
    }
    WriteFileWhole(path, content);
  }
  LoadFile(path, reader);
}

}  // namespace

namespace {
// A run-time error of the start-up's data ends the program.
void DataFailed(const std::string& procedure, const std::exception& e) {
  ReportRuntimeError(procedure, e);
  Ui().EndProgram(1);
}
}  // namespace

void InitData() {
  // A step of the start-up list, which tests ErrorFlag after it.
  (void)Procedure(
      "InitData",
      [] {
        // Debug switches and the Output menu's check marks from the configuration.
        Run().DebugMode = Ini().DebugMode;
        Run().ExtendedFormat = Ini().ExtendedFormat;
        if (Log().OutputMenuChanged) Log().OutputMenuChanged();
        if (Run().DebugMode) {
          const std::string diskLog = Paths().ProgramPath + Paths().ExeName + ".OUT";
          if (!InitWouldCreate(diskLog)) {
            if (!IOOpenDebugDiskLog(diskLog)) Ui().EndProgram(1);
          }
        }

        InitXraySymbols();
        InitStandard();
        InitStandardIndex();

        if (!InitCheckFiles()) Ui().EndProgram(1);

        // Elements need the crystal table; the scaler file needs the element table.
        const ProgramPaths& p = Paths();
        LoadFile(p.CrystalsFile, InitCrystals);
        LoadFile(p.ElementsFile, InitElements);
        LoadFile(p.MotorsFile, InitMotors);
        LoadFile(p.ScalersFile, InitScalers);
        LoadOrCreate(p.ChargesFile, InitChargesCreate, InitCharges);
        LoadOrCreate(p.DetectorsFile, InitDetectorsCreate, InitDetectors);

        for (short set = 0; set <= 2; ++set) {
          if (!InitCoefficients(set)) Ui().EndProgram(1);
        }

        if (!InitCheckFaradayStage()) Ui().EndProgram(1);

        InitDerivedValues();

        // Welcome lines, once per run.
        if (Run().DebugMode) IOWriteLog("");
        IOWriteLog("Welcome to " + Paths().ExeName +
                   ", Kalvoran NT/2000 (32 bit, Enterprise Edition) v. " + NumText(ProgramVersion));
        IOWriteLog("");
        IOWriteLog("Press the F1 key in any window for context sensitive help");
        IOWriteLog("");
      },
      DataFailed);
}

}  // namespace tavrin
