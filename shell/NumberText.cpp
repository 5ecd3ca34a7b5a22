#include "shell/NumberText.h"

#include <locale.h>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavrin {

namespace {

std::string ExponentText(int exponent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return buf;
}

std::string GeneralText(double value, int precision) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";

  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
  // buf is "d.ddddde+XX": collect the significant digits and the decimal exponent.
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) digits += *p;  // any decimal point
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string mantissa = digits.substr(0, 1);
  if (digits.size() > 1) mantissa += "." + digits.substr(1);
  std::string scientific = mantissa + ExponentText(exponent);

  std::string plain;
  if (exponent >= 0) {
    if (exponent + 1 > precision) {
      plain.clear();  // would need more digits than the precision has
    } else if (static_cast<int>(digits.size()) <= exponent + 1) {
      plain = digits + std::string(exponent + 1 - digits.size(), '0');
    } else {
      plain = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
  } else {
    plain = "." + std::string(-exponent - 1, '0') + digits;
    if (scientific.size() < plain.size()) plain.clear();
  }
  std::string text = plain.empty() ? scientific : plain;
  return value < 0 ? "-" + text : text;
}

}  // namespace

std::string NumTextGeneral(float value) {
  return GeneralText(value, 7);
}
std::string NumTextGeneral(double value) {
  return GeneralText(value, 15);
}

std::string NumText(float value) {
  std::string text = NumTextGeneral(value);
  return text[0] == '-' ? text : " " + text;
}

std::string NumText(double value) {
  std::string text = NumTextGeneral(value);
  return text[0] == '-' ? text : " " + text;
}

double NumFromText(std::string_view text) {
  // Blanks and tabs are dropped wherever they stand, as the suite's readers always did.
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;

  std::string number;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  bool anyDigit = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    number += s[i++];
    anyDigit = true;
  }
  if (i < s.size() && s[i] == '.') {
    number += s[i++];
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      number += s[i++];
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    bool expDigit = false;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      exponent += s[j++];
      expDigit = true;
    }
    if (expDigit) number += exponent;
  }
  // Read in the C locale: "." is the decimal point whatever the user's regional settings.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(number.c_str(), nullptr, cLocale);
}

long long IntFromText(std::string_view text) {
  return static_cast<long long>(std::nearbyint(NumFromText(text)));
}

}  // namespace tavrin
