#pragma once
// How numbers are written into messages, log lines and statements, and read back from text.

#include <string>
#include <string_view>

namespace tavrin {

// The number rule: the shortest text that gives the value back at its own precision
// (7 significant digits for float, 15 for double), one leading blank unless negative.
std::string NumText(float value);
std::string NumText(double value);
inline std::string NumText(int value) {
  return NumText(static_cast<double>(value));
}
inline std::string NumText(short value) {
  return NumText(static_cast<double>(value));
}
inline std::string NumText(long value) {
  return NumText(static_cast<double>(value));
}
// The general form: the same without the leading blank.
std::string NumTextGeneral(float value);
std::string NumTextGeneral(double value);

// The number at the start of a text: blanks and tabs are ignored, "." is the decimal point,
// an exponent may follow as E or D; 0 when the text does not start with a number.
double NumFromText(std::string_view text);
// The same, rounded to the nearest integer (halves to even).
long long IntFromText(std::string_view text);

}  // namespace tavrin
