/*
 * Reads the simulated-board description from an INI file into a SimDescription: two board
 * sections, fault lists by motor, a timing value, and the PHA and counter-timer settings. A Reader
 * first rejects any section or key not in kKnownKeys. Each key is then read in a fixed order
 * through a small parse that checks its range and writes its field only when valid; a missing key
 * leaves most fields as they were. The first bad value stops the read with an error naming the
 * value, key, section and path, so fields read before it keep their new values. A final check
 * rejects limit switches that leave a motor no travel, and DcxSimLoad reports any error in a
 * message box.
 */
#include "controller/DcxSim.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <vector>

#include "config/data/Paths.h"
#include "controller/BrevikInternal.h"
#include "shell/IO.h"
#include "shell/IniFile.h"
#include "shell/Misc.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

// The longest delay a fault may be given (a year): beyond any run.
constexpr double kLongestSeconds = 3.2e7;
// Limit switches further out than this are beyond any stage.
constexpr double kFarthestSwitch = 1.0e7;

std::optional<long long> WholeNumber(const std::string& text, long long low, long long high) {
  const std::string t = Trim(text);
  long long value = 0;
  // from_chars must consume the whole trimmed text or the value is refused: "12x" stops early, and
  // from_chars does not accept a leading "+" at all.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<double> RealNumber(const std::string& text, double low, double high) {
  const std::string t = Trim(text);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  // The range test is negated so that a NaN, which from_chars reads from "nan", fails every
  // comparison and is refused; "inf" lies beyond any finite high.
  if (!(value >= low && value <= high)) return std::nullopt;
  return value;
}

// "a, b, c" of whole numbers in range; an empty text is an empty list.
std::optional<std::vector<int>> NumberList(const std::string& text, int low, int high) {
  std::vector<int> list;
  if (Trim(text).empty()) return list;
  std::size_t start = 0;
  for (;;) {
    // With no further comma, npos - start as the count makes substr take the rest of the text.
    const std::size_t comma = text.find(',', start);
    // WholeNumber trims each item, so "1, 3" gives 1 and 3, but an empty item, as in "1,,3" or
    // "1,", refuses the whole list.
    auto n = WholeNumber(text.substr(start, comma - start), low, high);
    if (!n) return std::nullopt;
    list.push_back(static_cast<int>(*n));
    if (comma == std::string::npos) return list;
    start = comma + 1;
  }
}

// "motor:value, motor:value" with motors 1..motorCount, each at most once, and values in range;
// an empty text is an empty list. why says what is wrong beyond the value being bad.
std::optional<std::vector<SimMotorValue>> MotorValueList(const std::string& text, int motorCount,
                                                         double low, double high,
                                                         std::string& why) {
  std::vector<SimMotorValue> list;
  if (Trim(text).empty()) return list;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma - start);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
      why = "each entry is motor:value";
      return std::nullopt;
    }
    // The motor number is first checked against the largest motor, 13, which leaves why empty;
    // only a number within 1..13 but past motorCount gets its own reason.
    auto motor = WholeNumber(item.substr(0, colon), 1, 13);
    auto value = RealNumber(item.substr(colon + 1), low, high);
    if (!motor || !value) return std::nullopt;
    const int m = static_cast<int>(*motor);
    if (m > motorCount) {
      why = "there is no motor " + std::to_string(m) + " (the motor table has " +
            std::to_string(motorCount) + ")";
      return std::nullopt;
    }
    // E.g. "2:1.5, 2:3" is refused because motor 2 is named twice.
    for (const SimMotorValue& v : list) {
      if (v.Motor != m) continue;
      why = "motor " + std::to_string(m) + " is named twice";
      return std::nullopt;
    }
    list.push_back({m, *value});
    if (comma == std::string::npos) return list;
    start = comma + 1;
  }
}

// "code:seconds".
bool CodeAfter(const std::string& text, int& code, double& seconds) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // E.g. "17:2.5" gives code 17 after 2.5 seconds; code and seconds are written only when both
  // parts are valid.
  auto c = WholeNumber(text.substr(0, colon), 0, 32767);
  auto s = RealNumber(text.substr(colon + 1), 0.0, kLongestSeconds);
  if (!c || !s) return false;
  code = static_cast<int>(*c);
  seconds = *s;
  return true;
}

// "major.minor", each 0..255.
bool Version(const std::string& text, int& major, int& minor) {
  const std::string t = Trim(text);
  const std::size_t dot = t.find('.');
  if (dot == std::string::npos) return false;
  auto a = WholeNumber(t.substr(0, dot), 0, 255);
  // "1.2.3" fails, because its minor part "2.3" is not a whole number.
  auto b = WholeNumber(t.substr(dot + 1), 0, 255);
  if (!a || !b) return false;
  major = static_cast<int>(*a);
  minor = static_cast<int>(*b);
  return true;
}

// Sections and keys are matched without regard to case; any key outside this table makes the read
// fail before any value is taken.
const std::pair<const char*, std::vector<const char*>> kKnownKeys[] = {
    {"Board0",
     {"ControllerType", "Axes", "ModuleTypes", "LibraryVersion", "DriverVersion", "OpenFails",
      "ErrorCode", "ErrorCodeAfter"}},
    {"Board1",
     {"ControllerType", "Axes", "ModuleTypes", "LibraryVersion", "DriverVersion", "OpenFails",
      "ErrorCode", "ErrorCodeAfter"}},
    {"Faults",
     {"MotorErrorMotors", "BlockedMotors", "LimitSwitchMotors", "LowLimitSwitches",
      "HighLimitSwitches", "MotorErrorAfter", "FollowingErrorAfter"}},
    {"Timing", {"CrystalFlipSeconds"}},
    {"Pha", {"OpenFails", "ErrorCode"}},
    {"CounterTimer", {"OpenFails", "ErrorCode"}},
};

// A parse that stores a whole number in range into field.
auto WholeInto(int& field, long long low, long long high) {
  // The closure holds field by reference, so it must run while field lives; Reader::Key calls it
  // at once. The field changes only on a valid value.
  return [&field, low, high](const std::string& v) {
    auto n = WholeNumber(v, low, high);
    if (n) field = static_cast<int>(*n);
    return n.has_value();
  };
}

class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {}

  // Applies parse to the key's value when the key is present; false after a bad value.
  template <class Parse>
  bool Key(const std::string& section, const std::string& key, Parse&& parse) {
    std::optional<std::string> value = IniReadValue(path_, section, key);
    // why is cleared before each parse so a reason left from an earlier key cannot attach to this
    // one.
    why.clear();
    // An absent key counts as success and leaves its field untouched.
    if (!value || parse(*value)) return true;
    error =
        "Bad value \"" + *value + "\" of key " + key + " in section [" + section + "] in " + path_;
    if (!why.empty()) error += ": " + why;
    return false;
  }

  // A key that the file may not hold (a misspelt one would leave the boards healthy while the
  // operator believes a fault is simulated); false with error set.
  bool KnownKeys() {
    // The check stops at the first unknown key, and the error names its section and key.
    for (const IniKey& k : IniReadKeys(path_)) {
      const auto known = [&k](const auto& entry) {
        if (ToUpper(k.Section) != ToUpper(entry.first)) return false;
        for (const char* key : entry.second)
          if (ToUpper(k.Key) == ToUpper(key)) return true;
        return false;
      };
      if (std::any_of(std::begin(kKnownKeys), std::end(kKnownKeys), known)) continue;
      error = "Unknown key " + k.Key + " in section [" + k.Section + "] in " + path_;
      return false;
    }
    return true;
  }

  std::string error;
  std::string why;  // set by a parse that can say more than that the value is bad

 private:
  std::string path_;
};

}  // namespace

bool DcxSimRead(const std::string& path, int motorCount, SimDescription& description,
                std::string& error) {
  Reader r(path);
  if (!r.KnownKeys()) {
    error = r.error;
    return false;
  }
  for (int b = 0; b < 2; ++b) {
    SimBoardDescription& board = description.Board[static_cast<std::size_t>(b)];
    const std::string section = "Board" + std::to_string(b);
    int openFails = 0;
    // The && chain stops at the first bad key, and r.error then holds that key's message; fields
    // of earlier keys in the chain already hold their new values.
    const bool ok = r.Key(section, "ControllerType", WholeInto(board.ControllerType, 0, 255)) &&
                    r.Key(section, "Axes", WholeInto(board.Axes, 0, 8)) &&
                    r.Key(section, "ModuleTypes",
                          [&](const std::string& v) {
                            auto list = NumberList(v, 0, 255);
                            // At most eight module types are accepted; a longer list is refused as
                            // a whole.
                            if (list && list->size() <= 8) board.ModuleTypes = *list;
                            return list && list->size() <= 8;
                          }) &&
                    r.Key(section, "LibraryVersion",
                          [&](const std::string& v) {
                            return Version(v, board.LibraryMajor, board.LibraryMinor);
                          }) &&
                    r.Key(section, "DriverVersion",
                          [&](const std::string& v) {
                            return Version(v, board.DriverMajor, board.DriverMinor);
                          }) &&
                    r.Key(section, "OpenFails", WholeInto(openFails, 0, 1)) &&
                    r.Key(section, "ErrorCode", WholeInto(board.ErrorCode, 0, 32767)) &&
                    r.Key(section, "ErrorCodeAfter", [&](const std::string& v) {
                      if (CodeAfter(v, board.ErrorCodeAfter, board.ErrorCodeAfterSeconds))
                        return true;
                      r.why = "the value is code:seconds";
                      return false;
                    });
    if (!ok) {
      error = r.error;
      return false;
    }
    // OpenFails is read into a local because only 0 or 1 is allowed; an absent key leaves it 0, so
    // the flag is set false rather than kept.
    board.OpenFails = openFails == 1;
  }
  auto motors = [&r, motorCount](std::vector<int>& field) {
    return [&field, &r, motorCount](const std::string& v) {
      // Motors are checked against 1..13 first and then against the motor table, as MotorValueList
      // does.
      auto list = NumberList(v, 1, 13);
      if (!list) return false;
      for (int m : *list) {
        if (m <= motorCount) continue;
        r.why = "there is no motor " + std::to_string(m) + " (the motor table has " +
                std::to_string(motorCount) + ")";
        return false;
      }
      field = *list;
      return true;
    };
  };
  auto motorValues = [&r, motorCount](std::vector<SimMotorValue>& field, double low, double high) {
    return [&field, &r, motorCount, low, high](const std::string& v) {
      // why is written straight into the reader, so MotorValueList's reasons reach the error text.
      auto list = MotorValueList(v, motorCount, low, high, r.why);
      if (list) field = *list;
      return list.has_value();
    };
  };
  int phaOpenFails = 0, counterTimerOpenFails = 0;
  const bool ok =
      r.Key("Faults", "MotorErrorMotors", motors(description.MotorErrorMotors)) &&
      r.Key("Faults", "BlockedMotors", motors(description.BlockedMotors)) &&
      r.Key("Faults", "LimitSwitchMotors", motors(description.LimitSwitchMotors)) &&
      r.Key("Faults", "LowLimitSwitches",
            motorValues(description.LowLimitSwitches, -kFarthestSwitch, kFarthestSwitch)) &&
      r.Key("Faults", "HighLimitSwitches",
            motorValues(description.HighLimitSwitches, -kFarthestSwitch, kFarthestSwitch)) &&
      r.Key("Faults", "MotorErrorAfter",
            motorValues(description.MotorErrorAfter, 0.0, kLongestSeconds)) &&
      r.Key("Faults", "FollowingErrorAfter",
            motorValues(description.FollowingErrorAfter, 0.0, kLongestSeconds)) &&
      r.Key("Timing", "CrystalFlipSeconds",
            [&](const std::string& v) {
              // Accepted from 0 to 3600 seconds inclusive.
              auto n = RealNumber(v, 0.0, 3600.0);
              if (n) description.CrystalFlipSeconds = *n;
              return n.has_value();
            }) &&
      r.Key("Pha", "OpenFails", WholeInto(phaOpenFails, 0, 1)) &&
      r.Key("Pha", "ErrorCode", WholeInto(description.PhaErrorCode, -32768, 32767)) &&
      r.Key("CounterTimer", "OpenFails", WholeInto(counterTimerOpenFails, 0, 1)) &&
      r.Key("CounterTimer", "ErrorCode",
            WholeInto(description.CounterTimerErrorCode, -32768, 32767));
  if (!ok) {
    error = r.error;
    return false;
  }
  description.PhaOpenFails = phaOpenFails == 1;
  description.CounterTimerOpenFails = counterTimerOpenFails == 1;
  // A low switch at or above the high switch of the same motor leaves the axis no travel.
  for (const SimMotorValue& low : description.LowLimitSwitches) {
    for (const SimMotorValue& high : description.HighLimitSwitches) {
      // Equal switches also fail: motor 3 with low 100 and high 100 is refused, while low 99
      // passes. A motor named in only one list is not checked.
      if (low.Motor != high.Motor || low.Value < high.Value) continue;
      error = "Limit switches of motor " + std::to_string(low.Motor) +
              " leave it no travel: LowLimitSwitches in section [Faults] in " + path +
              " is not below HighLimitSwitches";
      return false;
    }
  }
  return true;
}

bool DcxSimLoad(SimDescription& description) {
  return Procedure(
      "DcxSimLoad",
      [&] {
        std::string error;
        // The file name is appended directly to ProgramPath, and the motor count comes from the
        // motor table.
        if (DcxSimRead(Paths().ProgramPath + kDcxSimFileName, dcx::MotorCount(), description,
                       error))
          return;
        // A bad file shows its error and sets ErrorFlag; an exception goes to
        // ReportRuntimeErrorLogged instead.
        IOMsgBox(error, MB_EXCLAMATION, "DcxSimLoad");
        Run().ErrorFlag = true;
      },
      ReportRuntimeErrorLogged);
}

}  // namespace tavrin
