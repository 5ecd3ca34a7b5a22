#include "shell/IniFile.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "shell/Misc.h"
#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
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

std::size_t& Opens() {
  static std::size_t opens = 0;
  return opens;
}

// The file's text; UTF-8 and UTF-16 byte-order marks are taken off.
std::optional<std::string> ReadIniText(const std::string& file) {
  ++Opens();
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

// One line of a file, taken apart once.
struct ParsedLine {
  bool isSection = false;  // "[name]"
  bool hasValue = false;   // "name=value"
  bool comment = false;    // starts with ";" or "#"
  std::string written;     // the section's or key's name as written
  std::string name;        // the same in capitals
  std::string value;       // the value text, blanks taken off
};

struct ParsedFile {
  // What identifies the file's content on disk: a rewrite or a file renamed into place changes it.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Identity& o) const {
      return device == o.device && inode == o.inode && size == o.size &&
             modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
  } identity;
  std::vector<ParsedLine> lines;
  std::unordered_map<std::string, std::size_t> firstSection;  // capitals -> line
};

// The cache is the reader's only state; a lookup from another thread stays safe.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, ParsedFile>& Cache() {
  static std::unordered_map<std::string, ParsedFile> cache;
  return cache;
}

ParsedFile Parse(const std::string& text) {
  ParsedFile f;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = TrimBlanks(line);
    ParsedLine l;
    if (!t.empty() && t.front() == '[') {
      const std::size_t close = t.find(']');
      l.isSection = true;
      l.written =
          TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      l.name = ToUpper(l.written);
      f.firstSection.emplace(l.name, f.lines.size());
    } else if (const std::size_t eq = t.find('='); eq != std::string::npos) {
      l.hasValue = true;
      l.comment = t.front() == ';' || t.front() == '#';
      l.written = TrimBlanks(t.substr(0, eq));
      l.name = ToUpper(l.written);
      l.value = TrimBlanks(t.substr(eq + 1));
    }
    f.lines.push_back(std::move(l));
  }
  return f;
}

// The file taken apart, read again only when it changed on disk; nullptr when it cannot be read.
// One stat per lookup: start-up looks up hundreds of keys.
const ParsedFile* Parsed(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    Cache().erase(file);
    return nullptr;
  }
  const ParsedFile::Identity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  const auto cached = Cache().find(file);
  if (cached != Cache().end() && cached->second.identity == identity) return &cached->second;
  const std::optional<std::string> text = ReadIniText(file);
  if (!text) {
    Cache().erase(file);
    return nullptr;
  }
  ParsedFile& entry = Cache()[file] = Parse(*text);
  entry.identity = identity;
  return &entry;
}

}  // namespace

std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key) {
  const std::lock_guard<std::mutex> hold(CacheLock());
  const ParsedFile* parsed = Parsed(file);
  if (!parsed) return std::nullopt;
  // Only the first section of a name is searched, up to the next section line.
  const auto first = parsed->firstSection.find(ToUpper(section));
  if (first == parsed->firstSection.end()) return std::nullopt;
  const std::string wanted = ToUpper(key);
  for (std::size_t i = first->second + 1; i < parsed->lines.size(); ++i) {
    const ParsedLine& l = parsed->lines[i];
    if (l.isSection) return std::nullopt;
    if (!l.hasValue || l.name != wanted) continue;
    std::string value = l.value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return Utf8Prefix(value, 254);
  }
  return std::nullopt;
}

std::vector<IniKey> IniReadKeys(const std::string& file) {
  std::vector<IniKey> keys;
  const std::lock_guard<std::mutex> hold(CacheLock());
  const ParsedFile* parsed = Parsed(file);
  if (!parsed) return keys;
  std::string section;
  for (const ParsedLine& l : parsed->lines) {
    if (l.isSection)
      section = l.written;
    else if (l.hasValue && !l.comment)
      keys.push_back({section, l.written});
  }
  return keys;
}

void IniFileForget(const std::string& file) {
  const std::lock_guard<std::mutex> hold(CacheLock());
  if (file.empty())
    Cache().clear();
  else
    Cache().erase(file);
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

std::size_t IniFileOpenCount() {
  const std::lock_guard<std::mutex> hold(CacheLock());
  return Opens();
}

}  // namespace tavrin
