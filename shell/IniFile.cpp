#include "shell/IniFile.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "shell/Misc.h"

namespace tavrin {

namespace {

std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return ToUpper(a) == ToUpper(b);
}

}  // namespace

std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  bool first = true, inSection = false, sectionSeen = false;
  while (std::getline(in, line)) {
    if (first) {
      if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // byte-order mark
      first = false;
    }
    std::string t = TrimBlanks(line);
    if (!t.empty() && t.front() == '[') {
      if (inSection) return std::nullopt;  // only the first section of a name is searched
      std::size_t close = t.find(']');
      std::string name =
          TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inSection = !sectionSeen && SameName(name, section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (!SameName(TrimBlanks(t.substr(0, eq)), key)) continue;
    std::string value = TrimBlanks(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.size() > 254) value.resize(254);
    return value;
  }
  return std::nullopt;
}

std::string IniReadString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  return IniReadValue(file, section, key).value_or(defaultValue);
}

long long IniReadInt(const std::string& file, const std::string& section, const std::string& key,
                     long long defaultValue) {
  std::optional<std::string> value = IniReadValue(file, section, key);
  if (!value) return defaultValue;
  const std::string& v = *value;
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  long long result = 0;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && result < 100000000000LL)
    result = result * 10 + (v[i++] - '0');
  return negative ? -result : result;
}

}  // namespace tavrin
