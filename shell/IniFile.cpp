#include "shell/IniFile.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "shell/Misc.h"
#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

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

// Blanks around a piece of a line go.
std::string_view TrimBlanks(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  // An all-blank piece is the empty piece at its end, still inside the text it came from.
  if (b == std::string_view::npos) return s.substr(s.size());
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// One line of a file, taken apart once; the pieces point into the file's text.
struct ParsedLine {
  bool isSection = false;    // "[name]"
  bool hasValue = false;     // "name=value"
  bool comment = false;      // starts with ";" or "#"
  std::string_view written;  // the section's or key's name as written
  std::string_view name;     // the same in capitals
  std::string_view value;    // the value text, blanks taken off
};

struct ParsedFile {
  ParsedFile() = default;
  // The lines point into text and upper: a parsed file stays where it was parsed.
  ParsedFile(const ParsedFile&) = delete;
  ParsedFile& operator=(const ParsedFile&) = delete;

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
  std::string text;   // the whole file, read once
  std::string upper;  // the same in capitals, as names match without regard to case
  std::vector<ParsedLine> lines;
  // Section name in capitals -> (key name in capitals -> line), for the first occurrence of each
  // section and of each key in it, so that a lookup is two hash probes (start-up looks up hundreds
  // of keys). The names point into upper.
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::size_t>> keys;
};

// name in capitals, in a buffer kept for the next lookup.
std::string_view Capitals(std::string_view name, std::string& buffer) {
  buffer.assign(name);
  for (char& c : buffer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return buffer;
}

// The cache is the reader's only state; a lookup from another thread stays safe.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, ParsedFile>& Cache() {
  static std::unordered_map<std::string, ParsedFile> cache;
  return cache;
}

// Files held by an IniFileHold, each with its number of holders.
std::unordered_map<std::string, int>& Holds() {
  static std::unordered_map<std::string, int> holds;
  return holds;
}

void Parse(std::string text, ParsedFile& f) {
  f.text = std::move(text);
  f.upper = ToUpper(f.text);
  const std::string_view all(f.text);
  // The piece of the capitals that stands where piece stands in the text.
  auto capitals = [&](std::string_view piece) -> std::string_view {
    if (piece.empty()) return {};
    return std::string_view(f.upper).substr(static_cast<std::size_t>(piece.data() - all.data()),
                                            piece.size());
  };
  // Keys count only in the first section of a name; none before the first section.
  std::unordered_map<std::string_view, std::size_t>* section = nullptr;
  std::size_t begin = 0;
  while (begin < all.size()) {
    std::size_t end = all.find('\n', begin);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view t = TrimBlanks(all.substr(begin, end - begin));
    begin = end + 1;
    ParsedLine l;
    if (!t.empty() && t.front() == '[') {
      const std::size_t close = t.find(']');
      l.isSection = true;
      l.written = TrimBlanks(t.substr(1, close == std::string_view::npos ? close : close - 1));
      l.name = capitals(l.written);
      const auto [entry, first] = f.keys.try_emplace(l.name);
      section = first ? &entry->second : nullptr;
    } else if (const std::size_t eq = t.find('='); eq != std::string_view::npos) {
      l.hasValue = true;
      l.comment = t.front() == ';' || t.front() == '#';
      l.written = TrimBlanks(t.substr(0, eq));
      l.name = capitals(l.written);
      l.value = TrimBlanks(t.substr(eq + 1));
      if (section) section->emplace(l.name, f.lines.size());
    }
    f.lines.push_back(l);
  }
}

// The file taken apart, read again only when it changed on disk; nullptr when it cannot be read.
// One stat per lookup: start-up looks up hundreds of keys.
const ParsedFile* Parsed(const std::string& file) {
  const auto cached = Cache().find(file);
  if (cached != Cache().end() && Holds().count(file)) return &cached->second;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    Cache().erase(file);
    return nullptr;
  }
  const ParsedFile::Identity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  if (cached != Cache().end() && cached->second.identity == identity) return &cached->second;
  const std::optional<std::string> text = ReadIniText(file);
  if (!text) {
    Cache().erase(file);
    return nullptr;
  }
  Cache().erase(file);
  ParsedFile& entry = Cache()[file];
  Parse(std::move(*text), entry);
  entry.identity = identity;
  return &entry;
}

}  // namespace

std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key) {
  const std::lock_guard<std::mutex> hold(CacheLock());
  const ParsedFile* parsed = Parsed(file);
  if (!parsed) return std::nullopt;
  static std::string buffer;  // guarded by the cache lock
  const auto inSection = parsed->keys.find(Capitals(section, buffer));
  if (inSection == parsed->keys.end()) return std::nullopt;
  const auto found = inSection->second.find(Capitals(key, buffer));
  if (found == inSection->second.end()) return std::nullopt;
  std::string value(parsed->lines[found->second].value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return Utf8Prefix(value, 254);
}

std::vector<IniKey> IniReadKeys(const std::string& file) {
  std::vector<IniKey> keys;
  const std::lock_guard<std::mutex> hold(CacheLock());
  const ParsedFile* parsed = Parsed(file);
  if (!parsed) return keys;
  std::string_view section;
  for (const ParsedLine& l : parsed->lines) {
    if (l.isSection)
      section = l.written;
    else if (l.hasValue && !l.comment)
      keys.push_back({std::string(section), std::string(l.written)});
  }
  return keys;
}

IniFileHold::IniFileHold(std::string file) : file_(std::move(file)) {
  const std::lock_guard<std::mutex> hold(CacheLock());
  ++Holds()[file_];
}

IniFileHold::~IniFileHold() {
  const std::lock_guard<std::mutex> hold(CacheLock());
  if (--Holds()[file_] <= 0) Holds().erase(file_);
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
