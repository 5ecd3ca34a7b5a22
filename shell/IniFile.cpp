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

// UTF-16 text (little or big endian, after its byte-order mark) as UTF-8. Windows editors save
// "Unicode" files this way, and the platform's reader takes them.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  auto unit = [&](std::size_t i) -> unsigned {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    unsigned c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const unsigned low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The file's text; UTF-8 and UTF-16 byte-order marks are taken off.
std::optional<std::string> ReadIniText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  if (text.compare(0, 2, "\xFF\xFE") == 0) return Utf16ToUtf8(text, false);
  if (text.compare(0, 2, "\xFE\xFF") == 0) return Utf16ToUtf8(text, true);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

}  // namespace

std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key) {
  const std::optional<std::string> text = ReadIniText(file);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line;
  bool inSection = false, sectionSeen = false;
  while (std::getline(in, line)) {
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

std::vector<IniKey> IniReadKeys(const std::string& file) {
  std::vector<IniKey> keys;
  const std::optional<std::string> text = ReadIniText(file);
  if (!text) return keys;
  std::istringstream in(*text);
  std::string line, section;
  while (std::getline(in, line)) {
    const std::string t = TrimBlanks(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') continue;
    if (t.front() == '[') {
      const std::size_t close = t.find(']');
      section = TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    const std::size_t eq = t.find('=');
    if (eq != std::string::npos) keys.push_back({section, TrimBlanks(t.substr(0, eq))});
  }
  return keys;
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
