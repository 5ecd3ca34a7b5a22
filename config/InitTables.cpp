// MOTORS.DAT, CRYSTALS.DAT, SCALERS.DAT and DETECTORS.DAT.

#include <cmath>

#include "config/InitData.h"
#include "config/Paths.h"
#include "config/Settings.h"
#include "config/Tables.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

// A range error of a data file: phrase, path, " on line " and the row.
void RowFailed(const char* title, const std::string& phrase, const std::string& path, int row) {
  Ui().MsgBox(phrase + path + " on line " + NumText(row), MB_EXCLAMATION, title);
  Run().ErrorFlag = true;
}

// A data error that ends the program at once.
void RowFatal(const char* title, const std::string& text) {
  Ui().MsgBox(text, MB_EXCLAMATION, title);
  Ui().EndProgram(1);
}

// Texts of the scaler and detector files must not be empty: an empty one is kept as one blank.
std::string NotEmpty(std::string text) {
  return text.empty() ? " " : text;
}

std::string Shown(double value) {
  return NumTextGeneral(value);
}
std::string Shown(float value) {
  return NumTextGeneral(value);
}
std::string Shown(short value) {
  return NumTextGeneral(static_cast<double>(value));
}

// The debug echo of one row: each value right-aligned in 8 columns, then the description.
class RowEcho {
 public:
  void Add(const std::string& text) { line_ += RightAlign(text, 8); }
  void Write(const std::string& description) {
    if (Run().DebugMode) IOWriteLog(line_ + "  " + description);
    line_.clear();
  }

 private:
  std::string line_;
};

void EchoTitle(const char* title) {
  if (!Run().DebugMode) return;
  IOWriteLog("");
  IOWriteLog("");
  IOWriteLog(title);
}

bool IsXraySymbol(const std::string& text) {
  return FindXraySymbol(text) > 0;
}

}  // namespace

void InitCrystals(FreeFormatInput& in) {
  Run().ErrorFlag = false;
  try {
    auto& table = Tables().CrystalTable;
    for (int record = 1; record <= 40 && !in.AtEnd(); ++record) {
      CrystalEntry& c = table[record];
      c.CrystalName = in.ReadText();
      c.CrystalTwoD = in.ReadSingle();
      c.CrystalK = in.ReadSingle();
      c.CrystalElement = in.ReadText();
      c.CrystalXray = in.ReadText();
      if (Trim(c.CrystalName).empty()) continue;
      if (c.CrystalTwoD <= 1.0f || c.CrystalTwoD > 300.0f || c.CrystalK < 0.0f ||
          !IsXraySymbol(c.CrystalXray)) {
        RowFailed("InitCrystals", "Invalid crystal data in ", Paths().CrystalsFile, record);
        return;
      }
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("InitCrystals", e);
  }
}

void InitMotors(FreeFormatInput& in) {
  Run().ErrorFlag = false;
  try {
    const IniSettings& s = Ini();
    auto& table = Tables().MotorTable;
    const int motors = s.NumberOfTunableSpecs + s.NumberOfStageMotors;
    const std::string& path = Paths().MotorsFile;
    EchoTitle("Motors Configuration Information:");

    static const char* const kMotor = "Invalid motor data in ";
    static const char* const kDCX = "Invalid DCX motion data in ";
    static const char* const kJoystick = "Invalid joystick data in ";

    RowEcho echo;
    for (int row = 1; row <= 19; ++row) {
      for (int i = 1; i <= motors; ++i) {
        MotorEntry& m = table[i];
        const bool isW = i == s.WMotor;
        const char* bad = nullptr;
        std::string shown;
        // The servo and motion values only need to be positive.
        auto positive = [&](double& field) {
          field = in.ReadDouble();
          shown = Shown(field);
          if (field <= 0.0) bad = kDCX;
        };
        switch (row) {
          case 1:
            m.MotorName = in.ReadText();
            shown = m.MotorName;
            break;
          case 2:
            m.MotorLowLimit = in.ReadSingle();
            shown = Shown(m.MotorLowLimit);
            break;
          case 3:
            m.MotorHighLimit = in.ReadSingle();
            shown = Shown(m.MotorHighLimit);
            if (m.MotorLowLimit >= m.MotorHighLimit)
              bad = "Low is greater than or equal to high in ";
            break;
          case 4:
            m.MotorStepsPerUnit = in.ReadSingle();
            shown = MiscAutoFormat(m.MotorStepsPerUnit);
            if (m.MotorStepsPerUnit == 0.0f) bad = kMotor;
            break;
          case 5:
            m.MotorWavelengthPerUnit = in.ReadSingle();
            shown = MiscAutoFormat(m.MotorWavelengthPerUnit);
            if (m.MotorWavelengthPerUnit == 0.0f) bad = kMotor;
            break;
          case 6:
            m.MotorDeadbandSteps = in.ReadShort();
            shown = Shown(m.MotorDeadbandSteps);
            if (m.MotorDeadbandSteps < 1) bad = kMotor;
            break;
          case 7:
            m.MotorBacklashFactor = in.ReadSingle();
            shown = Shown(m.MotorBacklashFactor);
            if (!isW && std::fabs(m.MotorBacklashFactor) < 10.0f) bad = kMotor;
            break;
          case 8:
            positive(m.MotorFilterValue1);
            break;
          case 9:
            positive(m.MotorFilterValue2);
            break;
          case 10:
            positive(m.MotorFilterValue3);
            break;
          case 11:
            positive(m.MotorFollowingErrorLimit);
            break;
          case 12:
            positive(m.MotorMotionValue1);
            break;
          case 13:
            positive(m.MotorVelocity);
            break;
          case 14:
            positive(m.MotorMotionValue3);
            break;
          case 15:
            m.MotorMotionMode = in.ReadShort();
            shown = Shown(m.MotorMotionMode);
            if (m.MotorMotionMode != 7 && m.MotorMotionMode != 11) bad = kDCX;
            break;
          case 16:
            m.MotorJoystickScale = in.ReadSingle();
            shown = Shown(m.MotorJoystickScale);
            if (m.MotorJoystickScale <= 0.0f) bad = kJoystick;
            break;
          case 17:
            m.MotorJoystickPower = in.ReadSingle();
            shown = Shown(m.MotorJoystickPower);
            if (m.MotorJoystickPower <= 0.0f) bad = kJoystick;
            break;
          case 18: {
            m.MotorTolerance = in.ReadSingle();
            shown = Shown(m.MotorTolerance);
            if (m.MotorTolerance == 0.0f) {
              m.MotorTolerance = 0.002f;
            } else if (!isW) {
              float a = std::fabs(m.MotorTolerance);
              if (a < 0.00001f || a > 0.1f) bad = kMotor;
            }
            break;
          }
          case 19:
            m.MotorParkPosition = in.ReadSingle();
            shown = Shown(m.MotorParkPosition);
            if (m.MotorParkPosition == 0.0f) {
              m.MotorParkPosition =
                  i <= s.NumberOfTunableSpecs
                      ? m.MotorHighLimit
                      : m.MotorLowLimit + (m.MotorHighLimit - m.MotorLowLimit) / 2.0f;
            }
            if (!isW &&
                (m.MotorParkPosition < m.MotorLowLimit || m.MotorParkPosition > m.MotorHighLimit))
              bad = kMotor;
            break;
        }
        if (bad) {
          RowFailed("InitMotors", bad, path, row);
          return;
        }
        echo.Add(shown);
      }
      echo.Write(in.ReadText());
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("InitMotors", e);
  }
}

void InitScalers(FreeFormatInput& in) {
  Run().ErrorFlag = false;
  try {
    const IniSettings& s = Ini();
    auto& table = Tables().ScalerTable;
    const auto& motorTable = Tables().MotorTable;
    const int fixed = s.NumberOfFixedSpecs;
    const int scalers = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs;
    const std::string& path = Paths().ScalersFile;
    EchoTitle("Scalers Configuration Information:");

    static const char* const kValues = "Invalid scaler data values in ";

    RowEcho echo;
    for (int row = 1; row <= 35; ++row) {
      for (int i = 1; i <= scalers; ++i) {
        ScalerEntry& c = table[i];
        const bool tunable = i > fixed;
        const std::string onLine = " on line " + NumText(row) + " in " + path;
        const char* bad = nullptr;
        std::string shown;
        // The values this program does not use are still read and checked.
        auto unusedSingle = [&](float low, float high) {
          float v = in.ReadSingle();
          shown = Shown(v);
          if (tunable && (v < low || v > high)) bad = kValues;
        };
        auto unusedShort = [&](short low, short high) {
          short v = in.ReadShort();
          shown = Shown(v);
          if (tunable && (v < low || v > high)) bad = kValues;
        };
        auto positive = [&](float& field) {
          field = in.ReadSingle();
          shown = Shown(field);
          if (field <= 0.0f) bad = kValues;
        };
        switch (row) {
          case 1:
            c.ScalerLabel = NotEmpty(in.ReadText());
            shown = c.ScalerLabel;
            break;
          case 2:
            c.ScalerFixedElement = NotEmpty(in.ReadText());
            shown = c.ScalerFixedElement;
            if (!tunable && FindElement(c.ScalerFixedElement) == 0)
              RowFatal("InitScalers", "Bad fixed spectrometer element symbol" + onLine);
            break;
          case 3:
            c.ScalerFixedXray = NotEmpty(in.ReadText());
            shown = c.ScalerFixedXray;
            if (!tunable && !IsXraySymbol(c.ScalerFixedXray))
              RowFatal("InitScalers", "Bad fixed element xray symbol" + onLine);
            break;
          case 4:
            c.ScalerCrystalFlipFlag = in.ReadShort();
            shown = Shown(c.ScalerCrystalFlipFlag);
            if (c.ScalerCrystalFlipFlag < 0 || c.ScalerCrystalFlipFlag > 4)
              RowFatal("InitScalers", "Invalid crystal flip flag" + onLine);
            break;
          case 5:
            c.ScalerCrystalFlipPosition = in.ReadSingle();
            shown = Shown(c.ScalerCrystalFlipPosition);
            if (tunable && c.ScalerCrystalFlipFlag > 1 && c.ScalerCrystalFlipPosition <= 0.0f)
              bad = kValues;
            break;
          case 6:
            c.ScalerNumberOfCrystals = in.ReadShort();
            shown = Shown(c.ScalerNumberOfCrystals);
            if (c.ScalerNumberOfCrystals < 1 || c.ScalerNumberOfCrystals > 6)
              RowFatal("InitScalers",
                       "Invalid number of crystals on scaler " + NumText(i) + onLine);
            break;
          case 7:
          case 8:
          case 9:
          case 10:
          case 11:
          case 12: {
            const int j = row - 6;
            c.ScalerCrystalName[j] = NotEmpty(in.ReadText());
            shown = c.ScalerCrystalName[j];
            if (j <= c.ScalerNumberOfCrystals && FindCrystal(c.ScalerCrystalName[j]) == 0)
              RowFatal("InitScalers", "Crystal name " + c.ScalerCrystalName[j] + ", on line " +
                                          NumText(row) + " in " + path +
                                          " does not match any crystal from " +
                                          Paths().CrystalsFile);
            break;
          }
          case 13: {
            float microseconds = in.ReadSingle();
            shown = Shown(microseconds);
            if (microseconds < 0.1f || microseconds > 10.0f) bad = kValues;
            c.ScalerDeadtime = microseconds / 1000000.0f;
            break;
          }
          case 14:
          case 15:
          case 16:
            unusedSingle(20.0f, 500.0f);
            break;
          case 17:
            unusedShort(5, 200);
            break;
          case 18:
            unusedShort(5, 50);
            break;
          case 19: {
            c.ScalerPeakingStartSize = in.ReadSingle();
            shown = Shown(c.ScalerPeakingStartSize);
            if (tunable) {
              const MotorEntry& m = motorTable[i - fixed];
              float unit = std::fabs(m.MotorHighLimit - m.MotorLowLimit) / 6000.0f;
              if (c.ScalerPeakingStartSize < unit)
                bad = "Peaking start size is too small in ";
              else if (c.ScalerPeakingStartSize > 100.0f * unit)
                bad = "Peaking start size is too large in ";
            }
            break;
          }
          case 20:
            c.ScalerPeakingStopSize = in.ReadSingle();
            shown = Shown(c.ScalerPeakingStopSize);
            if (tunable) {
              if (c.ScalerPeakingStopSize <= 0.0f)
                bad = kValues;
              else if (c.ScalerPeakingStopSize >= c.ScalerPeakingStartSize)
                bad = "Peaking stop size is greater than or equal to peaking start size in ";
            }
            break;
          case 21:
            unusedShort(5, 50);
            break;
          case 22:
            unusedSingle(2.0f, 200.0f);
            break;
          case 23: {
            float v = in.ReadSingle();
            shown = Shown(v);
            if (tunable && v < 10.0f) bad = kValues;
            break;
          }
          case 24:
            positive(c.ScalerBaseline);
            break;
          case 25:
            positive(c.ScalerWindow);
            break;
          case 26:
            positive(c.ScalerGain);
            break;
          case 27:
            positive(c.ScalerBias);
            break;
          case 28:
            positive(c.ScalerBaselineFactor);
            break;
          case 29:
            positive(c.ScalerWindowFactor);
            break;
          case 30:
            positive(c.ScalerGainFactor);
            break;
          case 31:
            positive(c.ScalerBiasFactor);
            break;
          case 32:
            positive(c.ScalerRowlandPosition);
            break;
          case 33:
            c.ScalerCrystalFlipDelay = in.ReadSingle();
            shown = Shown(c.ScalerCrystalFlipDelay);
            if (c.ScalerCrystalFlipDelay != -1.0f && c.ScalerCrystalFlipDelay < 0.0f) bad = kValues;
            break;
          case 34: {
            float v = in.ReadSingle();
            shown = Shown(v);
            break;  // 0 or less would mean 400; nothing here uses it
          }
          case 35: {
            short v = in.ReadShort();
            shown = Shown(v);
            if (v == 0) v = static_cast<short>(std::nearbyint(c.ScalerDeadtime * 1000000.0f));
            if (v < 1 || v > 10) bad = kValues;
            break;
          }
        }
        if (bad) {
          RowFailed("InitScalers", bad, path, row);
          return;
        }
        echo.Add(shown);
      }
      echo.Write(in.ReadText());
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("InitScalers", e);
  }
}

void InitDetectors(FreeFormatInput& in) {
  Run().ErrorFlag = false;
  try {
    const IniSettings& s = Ini();
    auto& table = Tables().DetectorTable;
    const auto& scalerTable = Tables().ScalerTable;
    const auto& motorTable = Tables().MotorTable;
    const int fixed = s.NumberOfFixedSpecs;
    const int scalers = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs;
    const std::string& path = Paths().DetectorsFile;
    EchoTitle("Detectors Configuration Information:");

    static const char* const kValues = "Invalid detector data values in ";
    static const char* const kPosition = "Position out of range in ";
    static const char* const kDefault = "Detector default index out of range in ";

    RowEcho echo;
    for (int row = 1; row <= 69; ++row) {
      for (int i = 1; i <= scalers; ++i) {
        DetectorEntry& d = table[i];
        const char* bad = nullptr;
        std::string shown;
        auto count = [&](short& field, const char* phrase) {
          field = in.ReadShort();
          shown = Shown(field);
          if (field > 12) bad = phrase;
        };
        auto name = [&](std::string& field) {
          field = NotEmpty(in.ReadText());
          shown = field;
        };
        auto flag = [&](short& field) {
          field = in.ReadShort();
          shown = Shown(field);
          if (field < 0 || field > 2) bad = kValues;
        };
        // An exchange "at position" must be reachable by the spectrometer's motor.
        auto position = [&](float& field, short exchangeFlag) {
          field = in.ReadSingle();
          shown = Shown(field);
          if (i > fixed && exchangeFlag == 2) {
            const MotorEntry& m = motorTable[i - fixed];
            if (field < m.MotorLowLimit || field > m.MotorHighLimit) bad = kPosition;
          }
        };
        auto single = [&](float& field) {
          field = in.ReadSingle();
          shown = Shown(field);
        };
        auto defaultIndex = [&](short& field, short listCount) {
          field = in.ReadShort();
          shown = Shown(field);
          if (field < 0)
            bad = kValues;
          else if (listCount > 0 && (field < 1 || field > listCount))
            bad = kDefault;
        };
        std::string unusedText;
        short unusedShort = 0;
        float unusedSingle = 0.0f;

        if (row == 1) {
          std::string label = NotEmpty(in.ReadText());
          shown = label;
          if (!MiscStringsAreSame(label, scalerTable[i].ScalerLabel)) {
            Ui().MsgBox("Invalid scaler labels in " + path + " (must be the same as those in " +
                            Paths().ScalersFile + ")",
                        MB_EXCLAMATION, "InitDetectors");
            Run().ErrorFlag = true;
            return;
          }
        } else if (row == 2) {
          count(d.DetectorSlitSizeCount, "Too many slit sizes defined in ");
        } else if (row <= 14) {
          name(d.DetectorSlitSizeName[row - 2]);
        } else if (row == 15) {
          count(d.DetectorSlitPositionCount, "Too many slit positions defined in ");
        } else if (row <= 27) {
          name(d.DetectorSlitPositionName[row - 15]);
        } else if (row == 28) {
          count(d.DetectorModeCount, "Too many detector modes defined in ");
        } else if (row <= 40) {
          name(d.DetectorModeName[row - 28]);
        } else if (row == 41) {
          count(unusedShort, "Too many unused defined in ");
        } else if (row <= 53) {
          name(unusedText);
        } else {
          switch (row) {
            case 54:
              flag(d.DetectorSlitSizeExchangeFlag);
              break;
            case 55:
              flag(d.DetectorSlitPositionExchangeFlag);
              break;
            case 56:
              flag(d.DetectorModeExchangeFlag);
              break;
            case 57:
              flag(unusedShort);
              break;
            case 58:
              position(d.DetectorSlitSizeExchangePosition, d.DetectorSlitSizeExchangeFlag);
              break;
            case 59:
              position(d.DetectorSlitPositionExchangePosition, d.DetectorSlitPositionExchangeFlag);
              break;
            case 60:
              position(d.DetectorModeExchangePosition, d.DetectorModeExchangeFlag);
              break;
            case 61:
              single(unusedSingle);
              break;
            case 62:
              single(d.DetectorSlitSizeExchangeRowland);
              break;
            case 63:
              single(d.DetectorSlitPositionExchangeRowland);
              break;
            case 64:
              single(d.DetectorModeExchangeRowland);
              break;
            case 65:
              single(unusedSingle);
              break;
            case 66:
              defaultIndex(d.DetectorDefaultSlitSize, d.DetectorSlitSizeCount);
              break;
            case 67:
              defaultIndex(d.DetectorDefaultSlitPosition, d.DetectorSlitPositionCount);
              break;
            case 68:
              defaultIndex(d.DetectorDefaultMode, d.DetectorModeCount);
              break;
            case 69:
              unusedShort = in.ReadShort();
              shown = Shown(unusedShort);
              break;
          }
        }
        if (bad) {
          RowFailed("InitDetectors", bad, path, row);
          return;
        }
        echo.Add(shown);
      }
      echo.Write(in.ReadText());
    }
  } catch (const std::exception& e) {
    ReportRuntimeError("InitDetectors", e);
  }
}

void InitDetectorsCreate(std::string& content) {
  Run().ErrorFlag = false;
  try {
    const IniSettings& s = Ini();
    const int scalers = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs;
    const std::string quote(1, Paths().QuoteChar);
    content.clear();
    auto line = [&](const std::string& value, const std::string& description) {
      for (int i = 1; i <= scalers; ++i) content += RightAlign(value, 8);
      content += std::string(8, ' ') + quote + description + quote + "\r\n";
    };
    auto texts = [&](const std::string& what) {
      for (int k = 1; k <= 12; ++k)
        line(quote + quote, what + " Strings [" + NumTextGeneral(static_cast<double>(k)) + "]");
    };

    for (int i = 1; i <= scalers; ++i)
      content += RightAlign(quote + Tables().ScalerTable[i].ScalerLabel + quote, 8);
    content += std::string(8, ' ') + quote + "Scaler Labels" + quote + "\r\n";
    line("0", "Number of Slit Sizes");
    texts("Slit Size");
    line("0", "Number of Slit Positions");
    texts("Slit Position");
    line("0", "Number of Detector Modes");
    texts("Detector Mode");
    line("0", "Number of Unused");
    texts("Unused");
    const std::string flags = " Exchange Flags [0=none, 1=any position, 2=at position]";
    line("0", "Slit Size" + flags);
    line("0", "Slit Position" + flags);
    line("0", "Detector Mode" + flags);
    line("0", "Unused" + flags);
    for (const char* what : {"Slit Size", "Slit Position", "Detector Mode", "Unused"})
      line("0.0", std::string(what) + " Exchange Positions");
    for (const char* what : {"Slit Size", "Slit Position", "Detector Mode", "Unused"})
      line("0.0", std::string(what) + " Exchange Rowlands");
    line("1", "Default Slit Size Indexes [1 to Number of Slit Sizes]");
    line("1", "Default Slit Position Indexes [1 to Number of Slit Positions]");
    line("1", "Default Detector Mode Indexes [1 to Number of Detector Modes]");
    line("1", "Default Unused Indexes [1 to Number of Unused]");
  } catch (const std::exception& e) {
    ReportRuntimeError("InitDetectorsCreate", e);
  }
}

}  // namespace tavrin
