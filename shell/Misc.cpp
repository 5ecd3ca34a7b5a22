#include "shell/Misc.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

std::string Trim(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

std::string ToUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ToLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string RightAlign(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string FormatPattern(double value, const std::string& pattern) {
  std::size_t point = pattern.find('.');
  std::string intPart = pattern.substr(0, point);
  std::string decPart = point == std::string::npos ? "" : pattern.substr(point + 1);
  int decimals = static_cast<int>(decPart.size());

  // Halves round away from zero, as the suite's number formats always did.
  long double scaled =
      std::roundl(std::fabs(static_cast<long double>(value)) * std::pow(10.0L, decimals));
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0Lf", scaled);
  std::string digits = buf;
  if (digits.size() < static_cast<std::size_t>(decimals) + 1)
    digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string fraction = digits.substr(digits.size() - decimals);

  std::size_t minDigits = std::count(intPart.begin(), intPart.end(), '0');
  if (whole == "0" && minDigits == 0) whole.clear();
  if (whole.size() < minDigits) whole = std::string(minDigits - whole.size(), '0') + whole;

  bool negative = value < 0;
  std::string text = (negative ? "-" : "") + whole;
  if (point != std::string::npos) text += "." + fraction;
  return text;
}

std::string MiscAutoFormat(float value) {
  float a = std::fabs(value);
  const bool neg = value < 0;
  std::string pattern = neg ? "##.00000" : "#.000000";
  if (a >= 1.0f) pattern = neg ? "###.0000" : "##.00000";
  if (a >= 10.0f) pattern = neg ? "####.000" : "###.0000";
  if (a >= 100.0f) pattern = neg ? "#####.00" : "####.000";
  if (a >= 1000.0f) pattern = neg ? "######.0" : "#####.00";
  if (a >= 10000.0f) pattern = neg ? "#######." : "######.0";
  if (a >= 100000.0f) pattern = "#######.";
  return RightAlign(FormatPattern(value, pattern), 8);
}

std::string MiscAutoFormatM(float value) {
  float a = std::fabs(value);
  std::string pattern = ".000000000";
  if (a >= 0.01f) pattern = "#.00000000";
  if (a >= 0.1f) pattern = "##.0000000";
  if (a >= 1.0f) pattern = "###.000000";
  if (a >= 10.0f) pattern = "####.00000";
  if (a >= 100.0f) pattern = "#####.0000";
  if (a >= 1000.0f) pattern = "######.000";
  if (a >= 10000.0f) pattern = "#######.00";
  if (a >= 100000.0f) pattern = "########.0";
  if (a >= 1000000.0f) pattern = "#########.";
  return RightAlign(FormatPattern(value, pattern), 10);
}

namespace {
std::function<long long()>& MiscClock() {
  static std::function<long long()> clock;
  return clock;
}
}  // namespace

void SetMiscClock(std::function<long long()> milliseconds) {
  MiscClock() = std::move(milliseconds);
}

double MiscNow() {
  using namespace std::chrono;
  const long long ms =
      MiscClock() ? MiscClock()()
                  : duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(ms) / 86400000.0;
}

namespace {
// Whatever runs while events are let through (a click, a bus request, a timer tick) has shown its
// own failure; it must not turn the operation that waits into a failure, nor end it.
class OwnFlag {
 public:
  OwnFlag() : flag_(Run().ErrorFlag) {}
  ~OwnFlag() { Run().ErrorFlag = flag_; }
  OwnFlag(const OwnFlag&) = delete;
  OwnFlag& operator=(const OwnFlag&) = delete;

 private:
  bool flag_;
};
}  // namespace

void MiscDoEvents(int count) {
  for (int i = 0; i < count; ++i) {
    OwnFlag own;
    Ui().DoEvents();
  }
}

namespace {
// The busy pointer of a wait, back to normal on every way out and before any failure is shown.
struct BusyWait {
  BusyWait() { Ui().SetBusyPointer(true); }
  ~BusyWait() { Ui().SetBusyPointer(false); }
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;
};
}  // namespace

bool MiscDelay(double seconds, double start) {
  return Procedure("MiscDelay", [&] {
    if (seconds <= 0) return;
    BusyWait busy;
    const double end = start + seconds / 86400.0;
    const unsigned stops = Run().StopRequests;
    for (;;) {
      double now = MiscNow();
      if (now > end) break;
      // Sleep until an event arrives or the wait is over; no polling of the CPU.
      int remainingMs = static_cast<int>(std::ceil((end - now) * 86400000.0));
      {
        OwnFlag own;
        Ui().WaitForEvents(std::clamp(remainingMs, 1, 100));
      }
      // A stop answered meanwhile clears UserAbort again once it has stopped the motors; the
      // count of stop requests still tells.
      if (Run().UserAbort || Run().StopRequests != stops) {
        Run().ErrorFlag = true;
        return;
      }
    }
  });
}

bool MiscDelay2(std::int32_t count) {
  return Procedure("MiscDelay2", [&] {
    BusyWait busy;
    const unsigned stops = Run().StopRequests;
    for (std::int32_t i = 0; i < count; ++i) {
      {
        OwnFlag own;
        Ui().DoEvents();
      }
      if (Run().UserAbort || Run().StopRequests != stops) {
        Run().ErrorFlag = true;
        return;
      }
    }
  });
}

bool MiscDifferenceIsSmall(float a, float b, float tolerance) {
  float difference;
  if (a != 0.0f) {
    difference = std::fabs((a - b) / a);
  } else if (b != 0.0f) {
    difference = std::fabs((a - b) / b);
  } else {
    return true;
  }
  return tolerance > difference;
}

bool MiscStringsAreSame(const std::string& a, const std::string& b) {
  return ToUpper(Trim(a)) == ToUpper(Trim(b));
}

short IPOS1(int count, const std::string& text, const std::vector<std::string>& list) {
  std::string wanted = ToUpper(Trim(text));
  for (int i = 1; i <= count && i < static_cast<int>(list.size()); ++i)
    if (ToUpper(Trim(list[i])) == wanted) return static_cast<short>(i);
  return 0;
}

bool MiscReplaceString(std::string& text, const std::string& find, const std::string& with) {
  return Procedure("MiscReplaceString", [&] {
    if (text.empty() || find == with) return;
    if (find.size() != with.size()) {
      Ui().MsgBox("Strings are different length", MB_EXCLAMATION, "MiscReplaceString");
      Run().ErrorFlag = true;
      return;
    }
    if (find.empty()) return;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find))
      text.replace(at, find.size(), with);
  });
}

std::string MiscGetFileNameOnly(const std::string& path) {
  std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string MiscGetPathOnly(const std::string& path) {
  // Cut at the last separator: the file name may also occur earlier in the path.
  std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? "" : path.substr(0, at + 1);
}

std::string MiscGetPathOnly2(const std::string& path) {
  std::string dir = MiscGetPathOnly(path);
  if (!dir.empty() && IsPathSeparator(dir.back())) dir.pop_back();
  return dir;
}

std::string MiscGetFileNameNoExtension(const std::string& name) {
  std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

bool MiscChangePath(const std::string& path) {
  return Procedure("MiscChangePath", [&] {
    if (Trim(path).empty()) return;
    std::string dir = MiscGetPathOnly(path);
    if (dir.empty()) return;
    if (::chdir(dir.c_str()) != 0) throw std::system_error(errno, std::generic_category(), dir);
  });
}

bool MiscCheckName(int allow, const std::string& path) {
  return Procedure("MiscCheckName", [&] {
    static const char* const reserved[] = {
        "SETUP.MDB", "POSITION.MDB", "XRAY.MDB", "TEMP.MDB", "KALVORAN.", "TAVRIN.", "ABSORB.DAT",
        "ELEMENTS.DAT", "CRYSTALS.DAT", "MOTORS.DAT", "SCALERS.DAT", "XLINE.DAT", "XEDGE.DAT",
        "XFLUR.DAT", "EMPMAC.DAT", "EMPAPF.DAT", "EMPFAC.DAT", "EMPPHA.DAT",
        // the file-name prefixes of the suite's acquisition, standards and mapping programs
        "KALVACQ", "KALVSTD", "KALVMAP"};
    bool refused = false;
    if (allow != 1 && path.find("STANDARD.MDB") != std::string::npos) refused = true;
    if (allow != 2 && path.find("USER.MDB") != std::string::npos) refused = true;
    for (const char* name : reserved)
      if (path.find(name) != std::string::npos) refused = true;
    if (refused) {
      Ui().MsgBox("Filename " + path + " is a reserved filename, please select another filename",
                  MB_EXCLAMATION, "MiscCheckName");
      Run().ErrorFlag = true;
    }
  });
}

namespace {

bool LikeAt(const std::string& t, std::size_t ti, const std::string& p, std::size_t pi) {
  while (pi < p.size()) {
    char pc = p[pi];
    if (pc == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      if (pi == p.size()) return true;
      for (std::size_t k = ti; k <= t.size(); ++k)
        if (LikeAt(t, k, p, pi)) return true;
      return false;
    }
    if (ti >= t.size()) return false;
    char tc = t[ti];
    if (pc == '?') {
      ++pi;
    } else if (pc == '#') {
      if (!std::isdigit(static_cast<unsigned char>(tc))) return false;
      ++pi;
    } else if (pc == '[') {
      std::size_t close = p.find(']', pi + 1);
      if (close == std::string::npos) {
        if (tc != '[') return false;
        ++pi;
      } else {
        std::string set = p.substr(pi + 1, close - pi - 1);
        bool negate = !set.empty() && set[0] == '!';
        if (negate) set.erase(0, 1);
        bool found = false;
        for (std::size_t k = 0; k < set.size(); ++k) {
          if (k + 2 < set.size() && set[k + 1] == '-') {
            if (tc >= set[k] && tc <= set[k + 2]) found = true;
            k += 2;
          } else if (set[k] == tc) {
            found = true;
          }
        }
        if (found == negate) return false;
        pi = close + 1;
      }
    } else {
      if (pc != tc) return false;
      ++pi;
    }
    ++ti;
  }
  return ti == t.size();
}

WindowLister windowLister = nullptr;

}  // namespace

bool MiscLikeMatch(const std::string& text, const std::string& pattern) {
  return LikeAt(text, 0, pattern, 0);
}

void SetWindowLister(WindowLister lister) {
  windowLister = lister;
}

std::vector<TopLevelWindow> SystemTopLevelWindows();  // WindowList.cpp

std::vector<TopLevelWindow> ListTopLevelWindows() {
  return windowLister ? windowLister() : SystemTopLevelWindows();
}

std::int32_t FindWindowLike(std::int32_t /*parent*/, const std::string& captionPattern,
                            const std::string& classPattern, std::string& caption,
                            std::string& className) {
  return ProcedureValue<std::int32_t>("FindWindowLike", 0, [&] {
    std::vector<TopLevelWindow> windows = ListTopLevelWindows();
    for (std::size_t i = 0; i < windows.size(); ++i) {
      caption = windows[i].caption.substr(0, 254);
      className = windows[i].className.substr(0, 254);
      if (MiscLikeMatch(caption, captionPattern) && MiscLikeMatch(className, classPattern))
        return static_cast<std::int32_t>(i + 1);
    }
    return std::int32_t{0};
  });
}

}  // namespace tavrin
