#pragma once
// Small helpers shared by every part of the program.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

// Formats a value with a pattern of "#", "0" and "." characters: "#" a digit shown only when
// significant, "0" a digit always shown, "." the decimal point (always shown).
std::string FormatPattern(double value, const std::string& pattern);
// Right-aligns text in width columns; a longer text is kept whole.
std::string RightAlign(const std::string& text, std::size_t width);

std::string MiscAutoFormat(float value);   // 8 columns
std::string MiscAutoFormatM(float value);  // 10 columns, more decimals

// The current time in days, for MiscDelay's start. Measured with a monotonic millisecond
// clock, so waits are exact to the millisecond and unaffected by clock changes.
double MiscNow();
// Puts another clock (milliseconds) behind MiscNow, so that tests can let waits pass in simulated
// time; an empty function restores the monotonic clock.
void SetMiscClock(std::function<long long()> milliseconds);

void MiscDoEvents(int count);
// Waits letting events run; ends early as cancelled (ErrorFlag, no message) when the operator
// aborts or a stop of all motion is asked for meanwhile (Run().StopRequests), since what waited
// (a cup, a backlash, a flip) belongs to motion that is being stopped.
[[nodiscard]] bool MiscDelay(double seconds, double start);
[[nodiscard]] bool MiscDelay2(std::int32_t count);

bool MiscDifferenceIsSmall(float a, float b, float tolerance);
bool MiscStringsAreSame(const std::string& a, const std::string& b);
// 1-based index of text in list(1..count), ignoring case and surrounding blanks; 0 when absent.
// list[0] is unused, as in every 1-based table of the program.
short IPOS1(int count, const std::string& text, const std::vector<std::string>& list);
[[nodiscard]] bool MiscReplaceString(std::string& text, const std::string& find,
                                     const std::string& with);

std::string MiscGetFileNameOnly(const std::string& path);
std::string MiscGetPathOnly(const std::string& path);
std::string MiscGetPathOnly2(const std::string& path);
std::string MiscGetFileNameNoExtension(const std::string& name);
[[nodiscard]] bool MiscChangePath(const std::string& path);
[[nodiscard]] bool MiscCheckName(int allow, const std::string& path);

std::string Trim(const std::string& text);
std::string ToUpper(std::string text);
std::string ToLower(std::string text);
bool IsPathSeparator(char c);

// Wildcard match: "*" any run, "?" one character, "#" one digit, "[abc]" one of a list.
bool MiscLikeMatch(const std::string& text, const std::string& pattern);

// A top-level window as the window system lists it.
struct TopLevelWindow {
  std::string caption;
  std::string className;
};
// The desktop's top-level windows in the system's order (X11 client list, or running
// processes where there is no display). Replaceable for tests.
using WindowLister = std::vector<TopLevelWindow> (*)();
void SetWindowLister(WindowLister lister);
std::vector<TopLevelWindow> ListTopLevelWindows();

// Returns a non-zero handle (1-based position) of the first matching window, else 0; caption
// and className hold the texts of the matching window or of the last one looked at.
std::int32_t FindWindowLike(std::int32_t parent, const std::string& captionPattern,
                            const std::string& classPattern, std::string& caption,
                            std::string& className);

}  // namespace tavrin
