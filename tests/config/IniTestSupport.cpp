#include "IniTestSupport.h"

#include <sstream>

#include "shell/Misc.h"

namespace tavrin::test {

namespace {

struct Lines {
  std::vector<std::string> lines;
  std::string eol = "\n";
};

Lines SplitLines(const std::string& text) {
  Lines result;
  if (text.find("\r\n") != std::string::npos) result.eol = "\r\n";
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.lines.push_back(line);
  }
  return result;
}

std::string JoinLines(const Lines& l) {
  std::string text;
  for (const std::string& line : l.lines) text += line + l.eol;
  return text;
}

bool IsSection(const std::string& line) {
  std::string t = Trim(line);
  return !t.empty() && t.front() == '[';
}

bool IsSectionNamed(const std::string& line, const std::string& section) {
  return ToUpper(Trim(line)) == "[" + ToUpper(section) + "]";
}

bool IsKeyLine(const std::string& line, const std::string& key) {
  std::size_t eq = line.find('=');
  return eq != std::string::npos && ToUpper(Trim(line.substr(0, eq))) == ToUpper(key);
}

// Index of the section's header line, or -1.
int FindSection(const Lines& l, const std::string& section) {
  for (std::size_t i = 0; i < l.lines.size(); ++i)
    if (IsSectionNamed(l.lines[i], section)) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string WithKey(const std::string& ini, const std::string& section, const std::string& key,
                    const std::string& value) {
  Lines l = SplitLines(ini);
  int header = FindSection(l, section);
  if (header < 0) {
    l.lines.push_back("[" + section + "]");
    l.lines.push_back(key + "=" + value);
    return JoinLines(l);
  }
  std::size_t i = header + 1;
  for (; i < l.lines.size() && !IsSection(l.lines[i]); ++i) {
    if (IsKeyLine(l.lines[i], key)) {
      l.lines[i] = key + "=" + value;
      return JoinLines(l);
    }
  }
  l.lines.insert(l.lines.begin() + header + 1, key + "=" + value);
  return JoinLines(l);
}

std::string WithoutKey(const std::string& ini, const std::string& section, const std::string& key) {
  Lines l = SplitLines(ini);
  int header = FindSection(l, section);
  if (header < 0) return ini;
  for (std::size_t i = header + 1; i < l.lines.size() && !IsSection(l.lines[i]); ++i) {
    if (IsKeyLine(l.lines[i], key)) {
      l.lines.erase(l.lines.begin() + i);
      break;
    }
  }
  return JoinLines(l);
}

}  // namespace tavrin::test
